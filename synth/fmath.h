// Exponential and logarithm from exactly rounded operations only, so that the
// generator's pixels do not depend on the platform's maths library.
#pragma once

#include <cmath>

namespace synth {

// e^x; relative error about 1e-16, 0 below -700.
inline double Exp(double x) {
  if (x < -700.0) return 0.0;
  if (x > 700.0) x = 700.0;
  constexpr double kInvLn2 = 1.4426950408889634;
  constexpr double kLn2Hi = 6.93147180369123816490e-01;
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  const double k = std::floor(x * kInvLn2 + 0.5);
  const double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= 0.35
  double p = 1.0 / 479001600.0;                     // 1/12!
  constexpr double kInvFact[] = {1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0,
                                 1.0 / 40320.0,    1.0 / 5040.0,    1.0 / 720.0,
                                 1.0 / 120.0,      1.0 / 24.0,      1.0 / 6.0,
                                 0.5,              1.0,             1.0};
  for (double c : kInvFact) p = p * r + c;
  return std::ldexp(p, static_cast<int>(k));
}

// Natural logarithm of x > 0.
inline double Log(double x) {
  int e = 0;
  double m = std::frexp(x, &e);  // exact: m in [0.5, 1)
  if (m < 0.70710678118654752) {
    m *= 2.0;
    e -= 1;
  }
  const double s = (m - 1.0) / (m + 1.0);  // |s| <= 0.172
  const double s2 = s * s;
  double p = 1.0 / 19.0;
  for (int k = 17; k >= 1; k -= 2) p = p * s2 + 1.0 / k;
  return e * 0.69314718055994531 + 2.0 * s * p;
}

// Amplitude ratio of a level in decibels, and back (20 log10).
inline double DbToRatio(double db) { return Exp(db * (2.302585092994046 / 20.0)); }
inline double RatioToDb(double ratio) { return Log(ratio) * (20.0 / 2.302585092994046); }

}  // namespace synth
