#include "nn/finite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nn {
namespace {

// The first value that is not finite, in the file's order, whatever the
// others hold.
TEST(FirstNonFinite, NamesTheFirstInTheFilesOrder) {
  Weights w;
  w.convs.resize(2);
  w.convs[0].w = {1, 2};
  w.convs[0].b = {0};
  w.convs[1].w = {0, 0, 0};
  w.convs[1].b = {0};
  w.dw = {1};
  w.db = {1};
  w.hw = {1, 1, 1};
  w.hb = {0, 0, 0};
  EXPECT_EQ(FirstNonFinite(w), "");
  w.hb[2] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(FirstNonFinite(w), "output bias[2] is +Inf");
  w.dw[0] = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(FirstNonFinite(w), "dense weight[0] is -Inf");
  w.convs[1].w[2] = std::nanf("");
  EXPECT_EQ(FirstNonFinite(w), "convolution 2 weight[2] is NaN");
  w.convs[0].b[0] = std::nanf("");
  EXPECT_EQ(FirstNonFinite(w), "convolution 1 bias[0] is NaN");
  w.meta.Scale = std::nanf("");  // the callers' to judge
  w.convs[0].b[0] = 0;
  EXPECT_EQ(FirstNonFinite(w), "convolution 2 weight[2] is NaN");
}

}  // namespace
}  // namespace nn
