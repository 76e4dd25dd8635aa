/*
 * Checks Normalise in two ways: short hand-worked columns placed in one bin among filler, and
 * random images compared with a lower median found by sorting each column. Both index pixels as
 * step * 63 + bin, the layout Normalise works on, with all bins of a step side by side. A last
 * case covers the empty array.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "ex7/image.h"

namespace ex7 {
namespace {

// Pixels whose bin `bin` holds `values` over the steps; every other bin
// holds filler that depends on step and bin.
std::vector<uint8_t> WithBin(int bin, const std::vector<uint8_t>& values) {
  std::vector<uint8_t> pixels(values.size() * 63);
  for (size_t s = 0; s < values.size(); ++s) {
    // The filler also lands in the chosen bin, so the next line must come after this one to
    // overwrite it.
    for (int b = 0; b < 63; ++b) pixels[s * 63 + b] = static_cast<uint8_t>(s * 17 + b * 3);
    pixels[s * 63 + bin] = values[s];
  }
  return pixels;
}

TEST(NormaliseTest, SubtractsTheLowerMedian) {
  struct Case {
    const char* name;
    std::vector<uint8_t> in, out;
  };
  // For {50, 10} the rank is (2 - 1) / 2 = 0, so the level is 10 and the result {40, 0}; an upper
  // median of 50 would give {0, 0}.
  const std::vector<Case> cases = {
      {"one step", {200}, {0}},
      {"two steps take the lower", {50, 10}, {40, 0}},
      {"four steps", {10, 20, 30, 40}, {0, 0, 10, 20}},
      {"four steps shuffled", {40, 10, 30, 20}, {20, 0, 10, 0}},
      {"three steps", {7, 7, 200}, {0, 0, 193}},
      {"constant", {9, 9, 9, 9, 9}, {0, 0, 0, 0, 0}},
      {"extremes", {255, 0, 255}, {0, 0, 0}},
      {"full range", {0, 255, 128}, {0, 127, 0}},
  };
  for (const Case& c : cases) {
    // The first, a middle and the last bin, so that an indexing slip at either end of a row shows.
    for (int bin : {0, 31, 62}) {
      SCOPED_TRACE(std::string(c.name) + ", bin " + std::to_string(bin));
      const std::vector<uint8_t> in = WithBin(bin, c.in);
      const std::vector<uint8_t> copy = in;
      const std::vector<uint8_t> out = Normalise(static_cast<int64_t>(c.in.size()), in);
      EXPECT_EQ(in, copy);  // input left alone
      ASSERT_EQ(out.size(), in.size());
      for (size_t s = 0; s < c.in.size(); ++s) EXPECT_EQ(out[s * 63 + bin], c.out[s]) << s;
    }
  }
}

TEST(NormaliseTest, ZeroStepsGiveNothing) { EXPECT_TRUE(Normalise(0, {}).empty()); }

// Every bin on its own against a sort-based lower median.
TEST(NormaliseTest, BinsAreIndependent) {
  std::mt19937 rng(7);
  for (int64_t steps : {1, 2, 3, 4, 9, 10, 255, 1000}) {
    SCOPED_TRACE(steps);
    std::vector<uint8_t> in(static_cast<size_t>(steps) * 63);
    for (size_t i = 0; i < in.size(); ++i) {
      // Each bin gets its own range so a shared level would show.
      const int bin = static_cast<int>(i % 63);
      // Bin 62 draws from 186 to 255 and bin 0 from 0 to 255; no sum passes 255, so the cast loses
      // nothing.
      in[i] = static_cast<uint8_t>(bin * 3 + rng() % (256 - bin * 3));
    }
    const std::vector<uint8_t> out = Normalise(steps, in);
    ASSERT_EQ(out.size(), in.size());
    for (int b = 0; b < 63; ++b) {
      std::vector<uint8_t> column;
      for (int64_t s = 0; s < steps; ++s) column.push_back(in[s * 63 + b]);
      std::sort(column.begin(), column.end());
      // Ten steps give index 4, the fifth smallest value.
      const int level = column[(column.size() - 1) / 2];
      for (int64_t s = 0; s < steps; ++s) {
        const int want = std::max(in[s * 63 + b] - level, 0);
        ASSERT_EQ(out[s * 63 + b], want) << "bin " << b << " step " << s;
      }
    }
  }
}

}  // namespace
}  // namespace ex7
