/*
 * Turns bytes into quoted text one decoded character at a time; the first branch in Quote that
 * fits decides the form, so their order matters.
 */
#include "base/quote.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace base {
namespace {

// Writes exactly `digits` digits, highest first and padded with zeros: 0x1F with 4 digits gives
// "001f".
void AppendHex(std::string* out, char32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out->push_back(kHex[(value >> shift) & 0xF]);
}

// The escape of an ASCII control character with a letter of its own, or 0.
char ShortEscape(char32_t c) {
  switch (c) {
    case '\a': return 'a';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    case '\v': return 'v';
    default: return 0;
  }
}

}  // namespace

std::string Quote(std::string_view bytes) {
  std::string out = "\"";
  while (!bytes.empty()) {
    Rune r = DecodeRune(bytes);
    // Writes one byte but skips r.size of them, so it relies on a size of 1 here for no byte to be
    // lost.
    if (r.rune == kInvalidRune) {
      out += "\\x";
      AppendHex(&out, static_cast<unsigned char>(bytes[0]), 2);
    } else if (r.rune == '"' || r.rune == '\\') {
      // Tested before IsPrintable, which would let both through bare.
      out.push_back('\\');
      out.push_back(static_cast<char>(r.rune));
    } else if (IsPrintable(r.rune)) {
      out.append(bytes.substr(0, r.size));
    } else if (char e = ShortEscape(r.rune)) {
      out.push_back('\\');
      out.push_back(e);
    } else if (r.rune < 0x20 || r.rune == 0x7F) {
      out += "\\x";
      AppendHex(&out, r.rune, 2);
    } else if (r.rune <= 0xFFFF) {
      out += "\\u";
      AppendHex(&out, r.rune, 4);
    } else {
      out += "\\U";
      AppendHex(&out, r.rune, 8);
    }
    bytes.remove_prefix(r.size);
  }
  out.push_back('"');
  return out;
}

}  // namespace base
