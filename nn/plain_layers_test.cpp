#include "tests/support/plain_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nn/max.h"
#include "tests/support/reference_forward.h"

namespace nn {
namespace {

using testing_support::PlainConv3x3;
using testing_support::PlainMax;
using testing_support::PlainMaxpool;
using testing_support::PlainPooled;
using testing_support::SameFloat;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string Show(float v) {
  return std::to_string(v) + (std::signbit(v) ? " (sign set)" : "");
}

TEST(MaxTest, NaNFromEitherSideAndSignedZeros) {
  struct Case {
    float a, b, want;
  };
  const Case cases[] = {
      {1, 2, 2},           {2, 1, 2},           {-3, -1, -1},         {kNaN, 1, kNaN},
      {1, kNaN, kNaN},     {kNaN, -kInf, kNaN}, {-kInf, kNaN, kNaN},  {kNaN, 0, kNaN},
      {0, kNaN, kNaN},     {kNaN, kNaN, kNaN},  {-0.0f, 0.0f, 0.0f},  {0.0f, -0.0f, 0.0f},
      {-0.0f, -0.0f, -0.0f}, {0.0f, 0.0f, 0.0f}, {-kInf, -5, -5},     {kInf, 7, kInf},
      {1e-45f, 0.0f, 1e-45f}, {-0.0f, -1e-45f, -0.0f},
  };
  for (const Case& c : cases) {
    // volatile keeps the compiler from folding the call away at compile time.
    volatile float a = c.a, b = c.b;
    const float got = max(a, b);
    EXPECT_TRUE(SameFloat(PlainMax(a, b), c.want)) << "PlainMax " << Show(c.a) << ", " << Show(c.b);
    EXPECT_TRUE(SameFloat(got, c.want)) << "max(" << Show(c.a) << ", " << Show(c.b)
                                        << ") = " << Show(got) << ", want " << Show(c.want);
  }
}

// x(c, t, f) = 1 + 100 c + 10 t + f: every value tells where it came from.
std::vector<float> Numbered(int64_t channels, int64_t T, int64_t F) {
  std::vector<float> x;
  for (int64_t c = 0; c < channels; c++)
    for (int64_t t = 0; t < T; t++)
      for (int64_t f = 0; f < F; f++) x.push_back(static_cast<float>(1 + 100 * c + 10 * t + f));
  return x;
}

TEST(Conv3x3Test, EachWeightReadsItsTap) {
  const int64_t C = 2, O = 2, T = 3, F = 4;
  const ConvMeta meta{C, O, 1, 1};
  const std::vector<float> x = Numbered(C, T, F);
  const std::vector<float> b(O, 0.0f);
  for (int64_t o = 0; o < O; o++) {
    for (int64_t c = 0; c < C; c++) {
      for (int64_t ky = 0; ky < 3; ky++) {
        for (int64_t kx = 0; kx < 3; kx++) {
          SCOPED_TRACE("o " + std::to_string(o) + " c " + std::to_string(c) + " ky " +
                       std::to_string(ky) + " kx " + std::to_string(kx));
          std::vector<float> w(C * O * 9, 0.0f);
          w[((o * C + c) * 3 + ky) * 3 + kx] = 1;
          const std::vector<float> y = PlainConv3x3(x, C, T, F, meta, w, b);
          ASSERT_EQ(y.size(), static_cast<size_t>(O * T * F));
          for (int64_t oo = 0; oo < O; oo++) {
            for (int64_t t = 0; t < T; t++) {
              for (int64_t f = 0; f < F; f++) {
                const int64_t tt = t + ky - 1, ff = f + kx - 1;
                float want = 0;
                if (oo == o && tt >= 0 && tt < T && ff >= 0 && ff < F)
                  want = x[(c * T + tt) * F + ff];
                EXPECT_EQ(y[(oo * T + t) * F + f], want) << "at " << oo << "," << t << "," << f;
              }
            }
          }
        }
      }
    }
  }
}

// Padding must be skipped, not multiplied: 0 x inf would be not a number.
TEST(Conv3x3Test, OutsideTapWithInfiniteWeightContributesNothing) {
  const int64_t T = 2, F = 3;
  // x(0, 0) = 0, so the one in-range product of 0 and inf is a real NaN.
  const std::vector<float> x = {0, 1, 1, 1, 1, 1};
  std::vector<float> w(9, 0.0f);
  w[0] = kInf;  // ky 0, kx 0: reads x(t - 1, f - 1)
  const std::vector<float> y = PlainConv3x3(x, 1, T, F, ConvMeta{1, 1, 1, 1}, w, std::vector<float>{0});
  const std::vector<float> want = {0, 0, 0, 0, kNaN, kInf};
  ASSERT_EQ(y.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_TRUE(SameFloat(y[i], want[i])) << i << ": " << y[i];
}

TEST(Conv3x3Test, SingleValueUsesOnlyTheCentreTap) {
  std::vector<float> w(9, kInf);
  w[4] = 2;
  const std::vector<float> y =
      PlainConv3x3(std::vector<float>{3}, 1, 1, 1, ConvMeta{1, 1, 1, 1}, w, std::vector<float>{0.5f});
  ASSERT_EQ(y.size(), 1u);
  EXPECT_EQ(y[0], 6.5f);
}

TEST(Conv3x3Test, BiasLastThenReLU) {
  // One step, two bins; for bin 0 the centre tap (1e8) comes before the right
  // tap (-1e8), so the sum is exactly 0 before the bias. Adding the bias
  // first would lose it: (1 + 1e8) - 1e8 = 0.
  std::vector<float> w(9, 0.0f);
  w[4] = 1;
  w[5] = 1;
  const std::vector<float> x = {1e8f, -1e8f};
  struct Case {
    float bias, want0;
  };
  for (const Case& c : {Case{1, 1}, Case{-1, 0}, Case{kNaN, kNaN}, Case{-0.0f, 0.0f}}) {
    const std::vector<float> y =
        PlainConv3x3(x, 1, 1, 2, ConvMeta{1, 1, 1, 1}, w, std::vector<float>{c.bias});
    ASSERT_EQ(y.size(), 2u);
    EXPECT_TRUE(SameFloat(y[0], c.want0)) << "bias " << c.bias << ": " << Show(y[0]);
  }
}

TEST(MaxpoolTest, FactorsOfOneHandBackTheSameArray) {
  std::vector<float> x = Numbered(2, 3, 5);
  const std::vector<float> copy = x;
  const float* data = x.data();
  PlainPooled p = PlainMaxpool(std::move(x), 2, 3, 5, 1, 1);
  EXPECT_EQ(p.y.data(), data);
  EXPECT_EQ(p.steps, 3);
  EXPECT_EQ(p.bins, 5);
  EXPECT_EQ(p.y, copy);
}

TEST(MaxpoolTest, PartialWindowsAreDropped) {
  // 2 channels, 5 steps, 3 bins; the fifth step and the third bin hold the
  // largest values and must not show.
  std::vector<float> x = Numbered(2, 5, 3);
  for (int64_t c = 0; c < 2; c++) {
    for (int64_t f = 0; f < 3; f++) x[(c * 5 + 4) * 3 + f] = 1000;
    for (int64_t t = 0; t < 5; t++) x[(c * 5 + t) * 3 + 2] = 1000;
  }
  PlainPooled p = PlainMaxpool(x, 2, 5, 3, 2, 2);
  EXPECT_EQ(p.steps, 2);
  EXPECT_EQ(p.bins, 1);
  // Window (c, i, 0) covers steps 2i, 2i+1 and bins 0, 1: its max is at (2i+1, 1).
  EXPECT_EQ(p.y, (std::vector<float>{1 + 10 + 1, 1 + 30 + 1, 101 + 10 + 1, 101 + 30 + 1}));

  PlainPooled q = PlainMaxpool(Numbered(1, 5, 3), 1, 5, 3, 2, 1);
  EXPECT_EQ(q.steps, 2);
  EXPECT_EQ(q.bins, 3);
  EXPECT_EQ(q.y, (std::vector<float>{11, 12, 13, 31, 32, 33}));
}

TEST(MaxpoolTest, NaNAnywhereInTheWindowWins) {
  for (int pos = 0; pos < 4; pos++) {
    std::vector<float> x = {5, -kInf, 7, 1};
    x[pos] = kNaN;
    PlainPooled p = PlainMaxpool(x, 1, 2, 2, 2, 2);
    ASSERT_EQ(p.y.size(), 1u);
    EXPECT_TRUE(std::isnan(p.y[0])) << "NaN at " << pos << " gave " << p.y[0];
  }
}

TEST(MaxpoolTest, SignedZerosAndInfinities) {
  struct Case {
    std::vector<float> window;  // one step, two bins
    float want;
  };
  const Case cases[] = {
      {{-0.0f, 0.0f}, 0.0f},     {{0.0f, -0.0f}, 0.0f},  {{-0.0f, -0.0f}, -0.0f},
      {{-kInf, -kInf}, -kInf},   {{-kInf, -1}, -1},     {{kInf, 3}, kInf},
  };
  for (const Case& c : cases) {
    PlainPooled p = PlainMaxpool(c.window, 1, 1, 2, 1, 2);
    ASSERT_EQ(p.y.size(), 1u);
    EXPECT_TRUE(SameFloat(p.y[0], c.want))
        << Show(c.window[0]) << ", " << Show(c.window[1]) << " gave " << Show(p.y[0]);
  }
}

}  // namespace
}  // namespace nn
