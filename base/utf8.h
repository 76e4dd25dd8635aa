// UTF-8 decoding one character at a time, with invalid bytes reported as such.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// One decoded character: `rune` is the code point, `size` the bytes it took
// (at least 1). An invalid sequence (stray continuation byte, overlong form,
// surrogate, beyond U+10FFFF, cut short) decodes as rune kInvalidRune, size 1.
struct Rune {
  char32_t rune;
  std::size_t size;
};

inline constexpr char32_t kInvalidRune = 0xFFFFFFFF;
inline constexpr char32_t kReplacementRune = 0xFFFD;

Rune DecodeRune(std::string_view s);

// Appends the UTF-8 form of a valid code point.
void AppendRune(std::string* out, char32_t rune);

}  // namespace base
