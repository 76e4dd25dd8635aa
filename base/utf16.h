// UTF-8 ⇄ UTF-16, for the names and arguments that Windows hands over in
// UTF-16. Inside the program every text is UTF-8; a file name with an
// unpaired surrogate (legal on Windows) is carried in the generalised form
// (WTF-8: the surrogate encoded like any other code point), so every name
// converts back to exactly the units it came from.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Unpaired surrogates become three-byte sequences; paired ones one
// four-byte sequence.
std::string Utf16ToUtf8(std::u16string_view units);

// The inverse of Utf16ToUtf8. A three-byte surrogate sequence becomes that
// surrogate unit; any other invalid byte becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

#ifdef _WIN32
// The same for the system's wide strings (wchar_t is 16 bits on Windows).
std::string Narrow(std::wstring_view wide);
std::wstring Widen(std::string_view text);
#endif

}  // namespace base
