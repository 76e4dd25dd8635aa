#include "train/clutter.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace train {
namespace {

std::vector<double> clutterOf(uint64_t seed, int64_t steps) {
  std::vector<double> v(static_cast<size_t>(steps * 63), 0.0);
  AddClutter(seed, steps, v);
  return v;
}

// A seed names one image's clutter; every seed adds something and never
// takes anything away.
TEST(Clutter, SeededAndOnlyAdded) {
  for (int64_t steps : {7, 64, 300}) {
    SCOPED_TRACE(steps);
    for (uint64_t seed = 1; seed <= 200; seed++) {
      const std::vector<double> v = clutterOf(seed, steps);
      ASSERT_EQ(v, clutterOf(seed, steps));
      int64_t marked = 0;
      for (double x : v) {
        ASSERT_TRUE(std::isfinite(x) && x >= 0) << seed;
        marked += x > 1;
      }
      EXPECT_GT(marked, 0) << seed;
    }
  }
  EXPECT_NE(clutterOf(1, 300), clutterOf(2, 300));
  // One step: the marks that fall outside it are dropped, not written past it.
  for (uint64_t seed = 1; seed <= 200; seed++) clutterOf(seed, 1);
}

// Added to what is there, not written over it.
TEST(Clutter, AddsToTheField) {
  std::vector<double> v(64 * 63, 5.0);
  AddClutter(3, 64, v);
  const std::vector<double> alone = clutterOf(3, 64);
  for (size_t i = 0; i < v.size(); i++) ASSERT_DOUBLE_EQ(v[i], 5.0 + alone[i]) << i;
  // A field of the wrong size is left alone.
  std::vector<double> wrong(100, 0.0);
  AddClutter(3, 64, wrong);
  EXPECT_EQ(wrong, std::vector<double>(100, 0.0));
}

}  // namespace
}  // namespace train
