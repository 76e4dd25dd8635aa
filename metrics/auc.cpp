/*
 * The area comes from rank sums instead of comparing pairs: indices are sorted by score, tied
 * scores share their mean rank, and the positives' ranks are added up. Sorting dominates the cost.
 */
#include "metrics/auc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <vector>

namespace metrics {

double Auc(std::span<const float> p, std::span<const float> y) {
  // A NaN score has no rank: it would break the sort's ordering and stall
  // the walk over ties below.
  if (std::any_of(p.begin(), p.end(), [](float v) { return std::isnan(v); })) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  std::vector<size_t> order(p.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p[a] < p[b]; });
  double pos = 0, neg = 0, rank_sum = 0;
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    while (j < order.size() && p[order[j]] == p[order[i]]) j++;
    // i and j - 1 are 0-based while ranks start at 1: four equal scores each get (0 + 3) / 2 + 1 =
    // 2.5.
    const double mid_rank = (static_cast<double>(i) + static_cast<double>(j - 1)) / 2.0 + 1.0;
    for (size_t k = i; k < j; k++) {
      // y is read at p's indices, so it must be at least as long as p.
      if (y[order[k]] > 0.5f) {
        pos++;
        rank_sum += mid_rank;
      } else {
        neg++;
      }
    }
    i = j;
  }
  if (pos == 0 || neg == 0) return std::numeric_limits<double>::quiet_NaN();
  // Subtracting the smallest rank sum the positives could have leaves the pairs won. Scores 0.1,
  // 0.6, 0.4, 0.9 with the last two positive: ranks 2 and 4, (6 - 3) / 4 = 0.75.
  return (rank_sum - pos * (pos + 1) / 2.0) / (pos * neg);
}

}  // namespace metrics
