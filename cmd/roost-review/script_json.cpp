/*
 * Turns arbitrary bytes into text that can be embedded in a script element. The JSON writer
 * decodes one rune at a time and replaces what it cannot decode, which loses the original bytes. A
 * caller that needs them exactly can test with the UTF-8 check first and use base64 instead.
 */
#include "cmd/roost-review/script_json.h"

#include "base/utf8.h"

namespace review {
namespace {

void appendEscape(std::string* out, char32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->append("\\u");
  // Takes four bits at a time from the top, so 0x2028 gives 2, 0, 2, 8. Four digits are enough
  // because the callers' code points all lie below 0x10000.
  for (int shift = 12; shift >= 0; shift -= 4) out->push_back(kHex[(unit >> shift) & 15]);
}

}  // namespace

void AppendJsonString(std::string* out, std::string_view bytes) {
  out->push_back('"');
  while (!bytes.empty()) {
    const base::Rune r = base::DecodeRune(bytes);
    const char32_t c = r.rune;
    if (c == base::kInvalidRune) {
      out->append("\xEF\xBF\xBD");  // U+FFFD
    } else if (c == '"') {
      out->append("\\\"");
    } else if (c == '\\') {
      out->append("\\\\");
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x2028 || c == 0x2029) {
      appendEscape(out, c);
    } else {
      out->append(bytes.substr(0, r.size));
    }
    bytes.remove_prefix(r.size);
  }
  out->push_back('"');
}

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const base::Rune r = base::DecodeRune(bytes);
    if (r.rune == base::kInvalidRune) return false;
    bytes.remove_prefix(r.size);
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Without the unsigned casts a byte of 0x80 or more could be sign-extended and spoil its
    // neighbours' bits.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out.push_back(kAlphabet[(v >> (6 * k)) & 63]);
  }
  const size_t left = bytes.size() - i;
  if (left > 0) {
    // One byte left, such as "f" (0x66), gives indices 25 and 32, hence "Zg==".
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(left == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace review
