#include "metrics/auc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace metrics {
namespace {

TEST(Auc, Cases) {
  struct Case {
    std::vector<float> p, y;
    double want;
  };
  const Case cases[] = {
      {{0.1f, 0.2f, 0.8f, 0.9f}, {0, 0, 1, 1}, 1.0},
      {{0.9f, 0.8f, 0.2f, 0.1f}, {0, 0, 1, 1}, 0.0},
      {{0.5f, 0.5f, 0.5f, 0.5f}, {0, 1, 0, 1}, 0.5},
      {{0.1f, 0.6f, 0.4f, 0.9f}, {0, 0, 1, 1}, 0.75},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Auc(c.p, c.y), c.want);
  EXPECT_TRUE(std::isnan(Auc(std::vector<float>{0.1f, 0.2f}, std::vector<float>{1, 1})));
}

}  // namespace
}  // namespace metrics
