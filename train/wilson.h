// A share counted on a few hundred reviewed images is uncertain; the figures
// that judge a model carry a 95 % interval. The Wilson score interval stays
// inside [0, 1] and keeps its width at shares of 0 and 1, where the plain
// normal interval collapses to a point.
#pragma once

#include <cstdint>

namespace train {

struct Interval {
  double low = 0;
  double high = 0;
};

// The 95 % Wilson score interval of successes out of trials; NaN to NaN for
// no trials.
Interval Wilson(int64_t successes, int64_t trials);

}  // namespace train
