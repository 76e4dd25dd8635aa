#include "metrics/auc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
  EXPECT_DOUBLE_EQ(Auc(std::vector<float>{-INFINITY, 0.5f, INFINITY, INFINITY},
                       std::vector<float>{0, 0, 1, 1}), 1.0);
}

// Scores that give no figure: one class missing, or a NaN anywhere (which
// once stalled the walk over ties for ever).
TEST(Auc, NoFigure) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> p, y;
  };
  const Case cases[] = {
      {{0.1f, 0.2f}, {1, 1}},
      {{}, {}},
      {{nan, 0.2f, 0.8f}, {0, 0, 1}},
      {{0.1f, nan}, {0, 1}},
      {{nan, nan, nan, nan}, {0, 1, 0, 1}},
      {std::vector<float>(1000, nan), std::vector<float>(1000, 1)},
  };
  for (const Case& c : cases) EXPECT_TRUE(std::isnan(Auc(c.p, c.y))) << c.p.size();
}

}  // namespace
}  // namespace metrics
