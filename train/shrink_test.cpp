#include "train/shrink.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace train {
namespace {

TEST(ShrinkToward, KeepsTheShareOfEachChange) {
  // Values whose shrunk places are exact, one that did not move, a tiny
  // change on a large weight, and a pair far apart in size, where a share
  // of 1 or 0 must still give one end bit for bit.
  const std::vector<float> start = {1.0f, -2.0f, 0.5f, 1000.0f, 0x1p100f, 0x1p-100f};
  const std::vector<float> trained = {3.0f, 2.0f, 0.5f, 1000.25f, 0x1p-100f, 0x1p100f};
  struct Case {
    double share;
    std::vector<float> want;
  };
  const Case cases[] = {
      {0, start},
      {0.75, {2.5f, 1.0f, 0.5f, 1000.1875f, 0x1p98f, 0x1.8p99f}},
      {1, trained},
  };
  for (const Case& c : cases) {
    std::vector<float> params = trained;
    ShrinkToward(start, c.share, params);
    for (size_t i = 0; i < params.size(); i++) {
      EXPECT_EQ(std::bit_cast<uint32_t>(params[i]), std::bit_cast<uint32_t>(c.want[i]))
          << "share " << c.share << ", value " << i << ": " << params[i] << " for " << c.want[i];
    }
  }
}

}  // namespace
}  // namespace train
