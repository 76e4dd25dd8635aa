// Character classes from the Unicode character database (tables generated
// by tools/gen_unicode_tables.py from Debian's unicode-data).
#pragma once

namespace base {

// A letter, mark, number, punctuation or symbol (categories L, M, N, P, S),
// or the ASCII space.
bool IsPrintable(char32_t rune);

// The White_Space property (tab, LF, VT, FF, CR, space, U+0085, U+00A0, ...).
bool IsWhiteSpace(char32_t rune);

// Unicode simple case folding (CaseFolding.txt statuses C and S); a rune
// without a folding maps to itself.
char32_t SimpleFold(char32_t rune);

}  // namespace base
