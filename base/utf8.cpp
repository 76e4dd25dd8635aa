/*
 * Strict UTF-8 decoding of the first character of a string, and the matching encoder. Bad input is
 * reported with size 1, so a caller can step over one byte and decode again.
 */
#include "base/utf8.h"

namespace base {

Rune DecodeRune(std::string_view s) {
  const Rune invalid{kInvalidRune, 1};
  // Size is 1 even here, so a caller advancing by it must test for the end first.
  if (s.empty()) return invalid;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  std::size_t size;
  char32_t rune, min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2, rune = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3, rune = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4, rune = b0 & 0x07, min = 0x10000;
  } else {
    return invalid;
  }
  if (s.size() < size) return invalid;
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return invalid;
    rune = (rune << 6) | (byte(i) & 0x3F);
  }
  // ED A0 80 yields 0xD800 and is refused here, whereas the decoder in utf16.cpp accepts it.
  if (rune < min || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF))
    return invalid;
  return {rune, size};
}

// The range is not checked: kInvalidRune would come out as FF BF BF BF, which is not UTF-8.
void AppendRune(std::string* out, char32_t r) {
  if (r < 0x80) {
    out->push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (r >> 6)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (r >> 12)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (r >> 18)));
    out->push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

}  // namespace base
