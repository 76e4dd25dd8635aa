/*
 * Converts between UTF-16 and generalised UTF-8 one code point at a time, without ever reporting
 * failure. Utf16ToUtf8 joins surrogate pairs and encodes the result; Utf8ToUtf16 runs decode and
 * splits large code points into pairs again. Lone surrogates pass through both ways, while
 * malformed bytes turn into U+FFFD.
 */
#include "base/utf16.h"

#include <cstddef>
#include <cstdint>

namespace base {
namespace {

bool isHigh(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Surrogates are not filtered: U+D800 takes the three-byte branch and becomes ED A0 80.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Needs c at most U+10FFFF, which decode ensures, so that each half fits ten bits. U+1F987 less
// 0x10000 is 0xF987, giving D83E and DD87.
void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// Decodes one generalised UTF-8 sequence at s[i]: surrogates are accepted,
// overlong forms and values past U+10FFFF are not. Returns the code point
// and advances i, or returns U+FFFD and advances i by one byte.
char32_t decode(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len;
  char32_t c, min;
  // C0 and C1 could only start overlong forms, and leads above F4 only values past U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // Must come before the loop, which reads up to s[i + len - 1].
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const std::uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      // Skipping just the lead lets the next byte be read afresh: in C3 28 the "(" survives.
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // E0 80 AF yields 0x2F, below the minimum 0x800, so it is rejected as overlong.
  if (c < min || c > 0x10FFFF) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return c;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (isHigh(u) && i + 1 < units.size() && isLow(units[i + 1])) {
      u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(out, u);
  }
  return out;
}

// An encoded high surrogate followed by an encoded low one comes out as a real pair, which
// Utf16ToUtf8 would write as four bytes rather than six.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, as no sequence gives more units than it has bytes.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) appendUtf16(out, decode(text, i));
  return out;
}

#ifdef _WIN32
std::string Narrow(std::wstring_view wide) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::wstring Widen(std::string_view text) {
  const std::u16string units = Utf8ToUtf16(text);
  return std::wstring(reinterpret_cast<const wchar_t*>(units.data()), units.size());
}
#endif

}  // namespace base
