#include "train/paired_change.h"

#include <gtest/gtest.h>

namespace train {
namespace {

TEST(SignTest, ExactTwoSidedPValues) {
  struct Case {
    int64_t right, wrong;
    double p;
  };
  // By hand: 6 of 6 one way is 2 / 64; 1 against 0 cannot be told from
  // chance; 2 against 8 is 2 x (1 + 10 + 45) / 1024.
  const Case cases[] = {
      {0, 0, 1.0},         {1, 0, 1.0},      {0, 1, 1.0},
      {6, 0, 0.03125},     {0, 6, 0.03125},  {5, 5, 1.0},
      {2, 8, 0.109375},    {8, 2, 0.109375}, {12, 0, 2.0 / 4096},
      // Past where 2^-n underflows a double: summed exactly in integers.
      {600, 400, 2.7284641560660184e-10},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(SignTestP(c.right, c.wrong), c.p, 1e-9 * c.p) << c.right << " " << c.wrong;
  }
}

}  // namespace
}  // namespace train
