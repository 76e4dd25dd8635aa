#include "synth/bmp_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ex7/image.h"

namespace synth {
namespace {

uint32_t u32(const std::string& f, std::size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, f.data() + at, 4);  // little-endian host in the tests
  return v;
}

std::vector<uint8_t> ramp(int64_t steps) {
  std::vector<uint8_t> px(steps * 63);
  for (int64_t s = 0; s < steps; ++s)
    for (int b = 0; b < 63; ++b) px[s * 63 + b] = static_cast<uint8_t>((s * 7 + b * 3) % 256);
  return px;
}

TEST(EncodeEx7, LaysOutBothOrientations) {
  const struct {
    int64_t steps;
    const char* layout;
    int32_t width, height;
    uint32_t stride;
  } cases[] = {
      {1, "w64", 64, 2, 64},     {20, "w64", 64, 21, 64},  {63, "w64", 64, 64, 64},
      {20, "h64", 21, 64, 24},   {64, "h64", 65, 64, 68},  {99, "h64", 100, 64, 100},
      {1000, "h64", 1001, 64, 1004},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> px = ramp(c.steps);
    const std::string f = EncodeEx7(c.steps, px, c.layout, 5);
    ASSERT_EQ(f.size(), 1078u + c.stride * c.height) << c.layout << c.steps;
    EXPECT_EQ(f.substr(0, 2), "BM");
    EXPECT_EQ(u32(f, 2), f.size());
    EXPECT_EQ(u32(f, 10), 1078u);
    EXPECT_EQ(static_cast<int32_t>(u32(f, 18)), c.width);
    EXPECT_EQ(static_cast<int32_t>(u32(f, 22)), c.height);
    for (int i = 0; i < 256; ++i) {
      for (int k = 0; k < 3; ++k) ASSERT_EQ(static_cast<uint8_t>(f[54 + 4 * i + k]), 255 - i);
    }
    // Row padding stays zero.
    for (int32_t r = 0; r < c.height; ++r)
      for (uint32_t col = c.width; col < c.stride; ++col) ASSERT_EQ(f[1078 + r * c.stride + col], 0);

    const auto image = ex7::Decode(std::span(reinterpret_cast<const uint8_t*>(f.data()), f.size()));
    ASSERT_TRUE(image.has_value()) << image.error().message;
    EXPECT_EQ(image->layout, c.layout);
    EXPECT_EQ(image->steps, c.steps);
    EXPECT_EQ(image->pixels, px);
  }
}

// Bin 0 is the top row of an "h64" image and the first column of a "w64"
// one; the first time step is next to the unused bottom row or left column.
TEST(EncodeEx7, PlacesBinsAndSteps) {
  std::vector<uint8_t> px(3 * 63, 10);
  px[0 * 63 + 0] = 200;   // step 0, bin 0
  px[2 * 63 + 62] = 100;  // step 2, bin 62
  const std::string w = EncodeEx7(3, px, "w64", 1);
  EXPECT_EQ(static_cast<uint8_t>(w[1078 + 1 * 64 + 0]), 200);
  EXPECT_EQ(static_cast<uint8_t>(w[1078 + 3 * 64 + 62]), 100);
  const std::string h = EncodeEx7(3, px, "h64", 1);  // stride 4
  EXPECT_EQ(static_cast<uint8_t>(h[1078 + 63 * 4 + 1]), 200);
  EXPECT_EQ(static_cast<uint8_t>(h[1078 + 1 * 4 + 3]), 100);
}

// The unused row and column look like their neighbours, not like a frame.
TEST(EncodeEx7, UnusedPixelsHoldNoiseNearTheirNeighbours) {
  std::vector<uint8_t> px(50 * 63, 120);
  const std::string f = EncodeEx7(50, px, "w64", 9);
  int differ = 0;
  for (int c = 0; c < 64; ++c) {
    const int v = static_cast<uint8_t>(f[1078 + c]);
    EXPECT_NEAR(v, 120, 4);
    differ += v != 120;
  }
  EXPECT_GT(differ, 10);
  EXPECT_EQ(f, EncodeEx7(50, px, "w64", 9));
  EXPECT_NE(f, EncodeEx7(50, px, "w64", 10));
}

}  // namespace
}  // namespace synth
