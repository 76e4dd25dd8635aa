/*
 * Sums the smaller tail of a fair binomial and doubles it.
 */
#include "train/paired_change.h"

#include <algorithm>
#include <cmath>

namespace train {

double SignTestP(int64_t right, int64_t wrong) {
  const int64_t n = right + wrong;
  if (n <= 0) return 1;
  const int64_t k = std::min(right, wrong);
  // The tail in logarithms: n may be thousands, where 2^-n underflows.
  const double log_half_n = static_cast<double>(n) * std::log(0.5);
  double tail = 0;
  for (int64_t i = 0; i <= k; i++) {
    // The log of n choose i: for 2 against 8 the terms are 1, 10 and 45.
    const double log_choose = std::lgamma(static_cast<double>(n) + 1) -
                              std::lgamma(static_cast<double>(i) + 1) -
                              std::lgamma(static_cast<double>(n - i) + 1);
    tail += std::exp(log_choose + log_half_n);
  }
  // An even split counts its middle term twice: 5 against 5 gives 2 * 638 / 1024, above 1.
  return std::min(1.0, 2 * tail);
}

}  // namespace train
