#include "base/number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace base {
namespace {

// NaN and the infinities, which neither rendering writes as digits.
bool NonFinite(float value, std::string* out) {
  if (std::isnan(value)) {
    *out = "NaN";
    return true;
  }
  if (std::isinf(value)) {
    *out = value > 0 ? "+Inf" : "-Inf";
    return true;
  }
  return false;
}

}  // namespace

std::string FormatShortest(float value) {
  std::string out;
  if (NonFinite(value, &out)) return out;
  if (std::signbit(value)) {
    out.push_back('-');
    value = -value;
  }
  // Shortest round-trip digits in the form D[.DDD]e[+-]XX; at most 15
  // characters for a float, so the buffer always suffices.
  char buf[32];
  char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  std::string_view sci(buf, end - buf);
  std::size_t e = sci.find('e');
  std::string digits(sci.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
  int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
  int n = static_cast<int>(digits.size());

  if (exp < -4 || exp > 5) {
    out += digits[0];
    if (n > 1) out += "." + digits.substr(1);
    out += exp < 0 ? "e-" : "e+";
    int mag = std::abs(exp);
    if (mag < 10) out.push_back('0');
    out += std::to_string(mag);
  } else if (exp < 0) {
    out += "0." + std::string(-exp - 1, '0') + digits;
  } else if (n <= exp + 1) {
    out += digits + std::string(exp + 1 - n, '0');
  } else {
    out += digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
  }
  return out;
}

std::string FormatFixed3(float value) {
  std::string out;
  if (NonFinite(value, &out)) return out;
  // libstdc++ renders a given precision exactly from the binary value, with
  // exact ties to even; printf is not exact everywhere.
  // A float has at most 39 integer digits, so the buffer always suffices.
  char buf[64];
  char* end = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                            std::chars_format::fixed, 3).ptr;
  return std::string(buf, end);
}

}  // namespace base
