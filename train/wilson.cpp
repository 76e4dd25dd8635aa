/*
 * Computes a score interval from a count as a centre, pulled from the observed share towards one
 * half, plus or minus a half-width.
 */
#include "train/wilson.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace train {

Interval Wilson(int64_t successes, int64_t trials) {
  if (trials <= 0) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
  constexpr double kZ = 1.959963984540054;  // the normal quantile of 0.975
  const double n = static_cast<double>(trials);
  const double p = static_cast<double>(successes) / n;
  const double z2 = kZ * kZ;
  const double denominator = 1 + z2 / n;
  const double centre = (p + z2 / (2 * n)) / denominator;
  const double half = kZ / denominator * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
  // With 0 successes centre equals half in exact arithmetic, so rounding alone could put low just
  // under 0; all successes mirror this at 1.
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

}  // namespace train
