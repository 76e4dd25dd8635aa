#include "train/wilson.h"

#include <gtest/gtest.h>

#include <cmath>

namespace train {
namespace {

TEST(Wilson, WorkedExamples) {
  // 81 of 263: p = 0.30798, z = 1.95996; centre (p + z²/2n) / (1 + z²/n) =
  // 0.31075, half-width z / (1 + z²/n) × sqrt(p(1 − p)/n + z²/4n²) = 0.05546.
  struct Case {
    int64_t successes, trials;
    double low, high;
  };
  const Case cases[] = {
      {81, 263, 0.255289, 0.366210},
      {0, 10, 0.0, 0.277533},   // no successes: the interval keeps a width
      {10, 10, 0.722467, 1.0},  // all successes: mirrored
      {1, 2, 0.094531, 0.905469},
      {48, 50, 0.865399, 0.988961},
  };
  for (const Case& c : cases) {
    const Interval in = Wilson(c.successes, c.trials);
    EXPECT_NEAR(in.low, c.low, 5e-7) << c.successes << " of " << c.trials;
    EXPECT_NEAR(in.high, c.high, 5e-7) << c.successes << " of " << c.trials;
  }
  const Interval none = Wilson(0, 0);
  EXPECT_TRUE(std::isnan(none.low) && std::isnan(none.high));
}

}  // namespace
}  // namespace train
