// Number renderings used in messages and in the results table.
#pragma once

#include <string>

namespace base {

// The shortest decimal that reads back as the same float: plain decimal for
// decimal exponents -4 to 5 (0.5, 123456, 0.0001), otherwise exponent form
// with at least two exponent digits (1e-05, 2.5e+06, 1.2345679e+08).
// Not-a-number is "NaN", infinities "+Inf" and "-Inf".
std::string FormatShortest(float value);

// Fixed point with exactly three decimals, correctly rounded from the exact
// value with ties to even (0.0625 -> "0.062"); not-a-number is "NaN".
std::string FormatFixed3(float value);

}  // namespace base
