// The backward pass against central finite differences, in double precision,
// and the training forward pass against nn::Model::Forward, in float.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "train/network.h"
#include "train/rng.h"
#include "nn/model.h"

namespace train {
namespace {

// The tests vary bins, layers and hidden size. The three outputs are fixed, so a target vector for
// these nets needs three entries.
nn::Meta meta(int64_t bins, std::vector<nn::ConvMeta> convs, int64_t hidden) {
  nn::Meta m;
  m.Version = "test";
  m.Scale = 4;
  m.Bins = bins;
  m.Convs = std::move(convs);
  m.Hidden = hidden;
  m.Outputs = {"LT", "ST", "Bat"};
  return m;
}

struct Arrays {
  std::string name;
  Slice slice;
};

// Pairs the weight and bias slices with names, so that a wrong gradient is reported by array and
// index rather than by its place in the flat vector. An array left out of this list would go
// unchecked.
std::vector<Arrays> arraysOf(const Shape& s) {
  std::vector<Arrays> a;
  for (size_t l = 0; l < s.convs.size(); l++) {
    a.push_back({"conv" + std::to_string(l) + ".w", s.w[l]});
    a.push_back({"conv" + std::to_string(l) + ".b", s.b[l]});
  }
  a.push_back({"dw", s.dw});
  a.push_back({"db", s.db});
  a.push_back({"hw", s.hw});
  a.push_back({"hb", s.hb});
  return a;
}

// Runs the whole forward pass again with a fresh trace, so a nudge to one parameter reaches the
// loss through all the later layers.
double lossAt(const Shape& shape, const std::vector<double>& params, const std::vector<double>& x,
              int64_t steps, const std::vector<float>& target, double focal) {
  Trace<double> tr;
  Forward<double>(shape, params, x, steps, &tr);
  return Loss<double>(tr.logits, target, focal);
}

struct GradCase {
  const char* name;
  nn::Meta meta;
  int64_t steps;
  uint64_t seed;
  // The test hands the same exponent to Backward and to Loss; with different ones it would compare
  // the gradients of two different functions.
  double focal = 0;
};

TEST(Backward, MatchesFiniteDifferences) {
  const GradCase cases[] = {
      {"pool 2x2 then none", meta(8, {{1, 3, 2, 2}, {3, 2, 1, 1}}, 3), 6, 7},
      {"pool 2x1 then 1x2", meta(8, {{1, 2, 2, 1}, {2, 3, 1, 2}}, 3), 6, 11},
      {"no layers", meta(5, {}, 4), 3, 5},
      {"pool 2x2 then none, focal loss", meta(8, {{1, 3, 2, 2}, {3, 2, 1, 1}}, 3), 6, 7, 2},
      {"no layers, focal loss", meta(5, {}, 4), 3, 5, 0.5},
  };
  const std::vector<float> target = {1, 0, 1};
  for (const GradCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto shape = ShapeOf(c.meta);
    ASSERT_TRUE(shape.has_value()) << shape.error().message;
    Rng rng(c.seed);
    // Continuous values make exact ties in the maxima vanishingly unlikely;
    // positive biases keep most units away from the ReLU's kink.
    std::vector<double> params(shape->size);
    for (double& p : params) p = 0.5 * rng.Normal();
    for (const Slice& b : shape->b) {
      for (size_t i = 0; i < b.size; i++) params[b.offset + i] = 0.1 + 0.2 * rng.Uniform();
    }
    std::vector<double> x(static_cast<size_t>(c.steps * c.meta.Bins));
    for (double& v : x) v = rng.Uniform();

    Trace<double> tr;
    Forward<double>(*shape, params, x, c.steps, &tr);
    std::vector<double> grad(shape->size, 0.0);
    Backward<double>(*shape, params, tr, target, grad, c.focal);

    // For a loss near 1 the central difference is off by about h squared, 1e-12, plus rounding of
    // about 1e-16 / h = 1e-10. Both lie well below the tolerance of 1e-6; a much smaller step
    // would let the rounding dominate.
    const double h = 1e-6;
    for (const Arrays& a : arraysOf(*shape)) {
      int nonzero = 0;
      for (size_t i = 0; i < a.slice.size; i++) {
        const size_t k = a.slice.offset + i;
        // Fresh copies for each parameter, so that exactly one value differs from params, the
        // point at which grad was taken.
        std::vector<double> up = params, down = params;
        up[k] += h;
        down[k] -= h;
        const double numeric = (lossAt(*shape, up, x, c.steps, target, c.focal) -
                                lossAt(*shape, down, x, c.steps, target, c.focal)) / (2 * h);
        EXPECT_NEAR(grad[k], numeric, 1e-6 + 1e-5 * std::abs(numeric)) << a.name << "[" << i << "]";
        if (grad[k] != 0) nonzero++;
      }
      // A check over gradients that are all zero would prove nothing.
      EXPECT_GT(nonzero, 0) << a.name;
    }
  }
}

TEST(Loss, StableForLargeLogits) {
  const std::vector<float> y = {1, 0};
  // Taking the sigmoid and then its logarithm would break down at this size: exp(800) overflows a
  // double.
  EXPECT_NEAR(Loss<double>(std::vector<double>{800, -800}, y), 0.0, 1e-12);
  // Each output is wrong by a logit of 800 and costs 800; the loss is the mean, (800 + 800) / 2 =
  // 800, not the sum.
  EXPECT_NEAR(Loss<double>(std::vector<double>{-800, 800}, y), 800.0, 1e-9);
  EXPECT_NEAR(Loss<double>(std::vector<double>{0, 0}, y), std::log(2.0), 1e-12);
  // The focal loss keeps nearly all of a badly wrong output's loss, a
  // quarter of an undecided one's (exponent 2) and almost none of a right one's.
  EXPECT_NEAR(Loss<double>(std::vector<double>{800, -800}, y, 2), 0.0, 1e-12);
  EXPECT_NEAR(Loss<double>(std::vector<double>{-800, 800}, y, 2), 800.0, 1e-9);
  // A logit of 0 means p = 0.5, so the weight is (1 - 0.5)^2 = 0.25.
  EXPECT_NEAR(Loss<double>(std::vector<double>{0, 0}, y, 2), 0.25 * std::log(2.0), 1e-12);
  const std::vector<double> right = {3, -3};
  // A logit of 3 gives the right answer p = 0.953, so the weight is about 0.047^2 = 0.0022, under
  // the 0.01 allowed.
  EXPECT_LT(Loss<double>(right, y, 2), 0.01 * Loss<double>(right, y));
}

// The trained network is only useful if roost computes the same function.
TEST(Forward, FloatEqualsModelForward) {
  const nn::Meta metas[] = {
      meta(63, {{1, 16, 2, 2}, {16, 32, 2, 2}, {32, 32, 1, 2}, {32, 64, 1, 1}}, 64),
      meta(63, {{1, 3, 1, 2}, {3, 2, 3, 1}}, 5),
  };
  for (const nn::Meta& m : metas) {
    auto shape = ShapeOf(m);
    ASSERT_TRUE(shape.has_value());
    std::vector<float> params = HeInit(*shape, 3);
    Rng rng(9);
    // Random convolution biases of either sign, so that a bias added to the wrong channel would
    // show in the outputs.
    for (const Slice& b : shape->b) {
      for (size_t i = 0; i < b.size; i++) params[b.offset + i] = static_cast<float>(0.05 * rng.Normal());
    }
    const nn::Model model = *nn::Compile(ToWeights(m, *shape, params));
    // The pools shorten time by 4 in the first net and by 3 in the second. tpool steps is the
    // input that pools down to a single step; 21 leaves a remainder in the first net and 40 in the
    // second, which tests how both passes drop leftover steps.
    for (int64_t steps : {shape->tpool, int64_t{21}, int64_t{40}}) {
      std::vector<uint8_t> px(static_cast<size_t>(steps * 63));
      for (uint8_t& v : px) v = static_cast<uint8_t>(rng.Below(4) == 0 ? rng.Below(256) : 0);
      auto want = model.Forward(px, steps);
      ASSERT_TRUE(want.has_value());
      Trace<float> tr;
      Forward<float>(*shape, params, Scaled<float>(*shape, px), steps, &tr);
      const std::vector<float> got = Probabilities<float>(tr.logits);
      ASSERT_EQ(got.size(), want->size());
      for (size_t i = 0; i < got.size(); i++) {
        // Equality without a tolerance: both passes must round alike, so merely reordering a float
        // sum in one of them can fail here.
        EXPECT_EQ(got[i], (*want)[i]) << "steps " << steps << " output " << i;
      }
    }
  }
}

TEST(ShapeOf, DefaultLayout) {
  auto shape = ShapeOf(meta(63, {{1, 16, 2, 2}, {16, 32, 2, 2}, {32, 32, 1, 2}, {32, 64, 1, 1}}, 64));
  ASSERT_TRUE(shape.has_value());
  // The convolutions take 32544 values, the hidden layer 448 x 64 + 64 = 28736 and the outputs 64
  // x 3 + 3 = 195.
  EXPECT_EQ(shape->size, 61475u);
  // Pooling rounds down: 63 bins become 31, 15 and 7, the last layer keeps 7, and 7 x 64 channels
  // = 448.
  EXPECT_EQ(shape->feat, 448);
  EXPECT_EQ(shape->tpool, 4);
  // Weights then biases, layer by layer, with 3x3 kernels: 1 x 16 x 9 = 144 and 16, then 16 x 32 x
  // 9 = 4608 and 32, and so on.
  EXPECT_EQ(shape->dw.offset, 144u + 16 + 4608 + 32 + 9216 + 32 + 18432 + 64);
}

// The messages are compared whole, so a change of wording fails too. In the third case 3 bins
// pooled by 4 leave 3 / 4 = 0.
TEST(ShapeOf, Refusals) {
  const std::pair<nn::Meta, std::string> cases[] = {
      {meta(63, {{1, 4, 1, 1}, {8, 4, 1, 1}}, 4),
       "template: conv {In:8 Out:4 PoolT:1 PoolF:1} does not follow 4 channels"},
      {meta(63, {{1, 4, 0, 1}}, 4), "template: conv {In:1 Out:4 PoolT:0 PoolF:1} does not follow 1 channels"},
      {meta(3, {{1, 4, 1, 4}}, 4), "template: conv {In:1 Out:4 PoolT:1 PoolF:4} leaves no bins"},
      {meta(63, {}, 0), "template: hidden 0, want 1 to 65536"},
  };
  for (const auto& [m, message] : cases) {
    auto shape = ShapeOf(m);
    ASSERT_FALSE(shape.has_value()) << message;
    EXPECT_EQ(shape.error().message, message);
  }
}

}  // namespace
}  // namespace train
