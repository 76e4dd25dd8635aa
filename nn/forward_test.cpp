/*
 * Tests the forward pass in two ways: random models and pixels against ReferenceForward, and
 * hand-made weights whose results can be worked out on paper. The shape helpers vary pooling, bins
 * and layers for the first kind. Where a test needs special weights, it alters the arrays first
 * and then has MustCompile turn them into a Model. The size checks are pinned down to the exact
 * text of each refusal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "nn/forward.h"
#include "nn/model.h"
#include "tests/support/random_model.h"
#include "tests/support/reference_forward.h"

namespace nn {
namespace {

using testing_support::DefaultShape;
using testing_support::ModelShape;
using testing_support::MustCompile;
using testing_support::RandomModel;
using testing_support::RandomWeights;
using testing_support::RandomPixels;
using testing_support::ReferenceForward;
using testing_support::SameFloat;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The sizes are asserted first because the loop indexes got by want's length. That assertion
// leaves only this helper, so the caller still goes on to its other checks. Plain == would not do
// for the values, as a NaN differs from itself.
void ExpectSameFloats(const std::vector<float>& got, const std::vector<float>& want,
                      const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_TRUE(SameFloat(got[i], want[i]))
        << what << "[" << i << "] = " << got[i] << ", reference " << want[i];
  }
}

// Forward and its hidden maxima against the reference, bit for bit.
void ExpectMatchesReference(const Model& m, const std::vector<uint8_t>& px, int64_t steps) {
  const testing_support::ReferenceResult ref = ReferenceForward(m, px, steps);
  // The hidden maxima are compared before the outputs, so a fault in the streamed layers shows up
  // apart from one in the output layer.
  auto h = ForwardHidden(m, px, steps);
  ASSERT_TRUE(h.has_value()) << h.error().message;
  ExpectSameFloats(*h, ref.hidden, "hidden");
  auto p = m.Forward(px, steps);
  ASSERT_TRUE(p.has_value()) << p.error().message;
  ExpectSameFloats(*p, ref.p, "p");
}

ModelShape NoConvShape() {
  ModelShape s;
  s.hidden = 16;
  return s;
}

ModelShape OddShape() {
  ModelShape s;
  s.bins = 10;
  // Time is pooled by 3, so the 7 and 8 steps used below leave remainders of 1 and 2, while 3 and
  // 9 leave none.
  s.convs = {{1, 5, 3, 1}};
  s.hidden = 7;
  s.outputs = 2;
  return s;
}

// Bins run out: 5 -> 2 -> 2 -> 0, so the dense layer sees no features and
// the last convolution works on rows of two bins.
ModelShape ShrinkingShape() {
  ModelShape s;
  s.bins = 5;
  // The time pools multiply to 2 x 1 x 1 = 2, the fewest steps this shape accepts.
  s.convs = {{1, 3, 2, 2}, {3, 2, 1, 1}, {2, 2, 1, 3}};
  s.hidden = 4;
  s.outputs = 2;
  return s;
}

TEST(ForwardTest, MatchesReferenceBitForBit) {
  struct Case {
    const char* name;
    ModelShape shape;
    std::vector<int64_t> steps;
  };
  // Each list starts at its shape's minimum, the product of its time pools, which leaves a single
  // dense step. Later counts add remainders that pooling drops, such as 21 = 5 x 4 + 1 for the
  // default shape.
  const Case cases[] = {
      {"default", DefaultShape(), {4, 5, 20, 21, 63, 300}},
      {"no convs", NoConvShape(), {1, 2, 7}},
      {"odd", OddShape(), {3, 7, 8, 9}},
      {"shrinking", ShrinkingShape(), {2, 3, 11}},
  };
  for (const Case& c : cases) {
    for (uint64_t seed : {1u, 2u}) {
      const Model m = RandomModel(c.shape, seed);
      for (int64_t steps : c.steps) {
        SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed) + " steps " +
                     std::to_string(steps));
        // Step counts stay below 1000, so seed * 1000 + steps gives each model and step count its
        // own pixel seed.
        ExpectMatchesReference(m, RandomPixels(steps * c.shape.bins, seed * 1000 + steps), steps);
      }
    }
  }
}

TEST(ForwardTest, NonFiniteWeightsMatchReference) {
  struct Case {
    const char* name;
    std::vector<float> Weights::* dense;  // or null for a conv layer
    std::vector<float> conv::* part;     // the layer's w or b
    int layer;
    int count;
    float value;
  };
  const Case cases[] = {
      {"conv 0 w +inf", nullptr, &conv::w, 0, 1, kInf},
      {"conv 1 w -inf", nullptr, &conv::w, 1, 2, -kInf},
      {"conv 3 w NaN", nullptr, &conv::w, 3, 1, kNaN},
      {"conv 3 w +inf", nullptr, &conv::w, 3, 3, kInf},
      {"conv 0 b +inf", nullptr, &conv::b, 0, 1, kInf},
      {"conv 2 b -inf", nullptr, &conv::b, 2, 4, -kInf},  // dead channels
      {"conv 3 b NaN", nullptr, &conv::b, 3, 1, kNaN},
      {"dw NaN", &Weights::dw, nullptr, 0, 2, kNaN},
      {"dw +inf", &Weights::dw, nullptr, 0, 3, kInf},
      {"dw -inf", &Weights::dw, nullptr, 0, 3, -kInf},
      {"db +inf", &Weights::db, nullptr, 0, 1, kInf},
      {"hw NaN", &Weights::hw, nullptr, 0, 1, kNaN},
      {"hw -inf", &Weights::hw, nullptr, 0, 2, -kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt for each case, because the weights are altered and then moved into the model.
    Weights w = RandomWeights(DefaultShape(), 7);
    // Each case sets exactly one of the two member pointers, and layer counts only when dense is
    // null. target refers into w, so the planting has to come before the move.
    std::vector<float>& target = c.dense ? w.*c.dense : w.convs[c.layer].*c.part;
    testing_support::Plant(target, 11, c.count, c.value);
    const Model m = MustCompile(std::move(w));
    // 4 steps leave one dense step, so the maximum has a single candidate; 21 leave five and a
    // dropped step.
    for (int64_t steps : {4, 21}) {
      // With no zero pixels an infinite first-layer weight stays infinite
      // instead of meeting 0 x inf at once.
      for (double zeros : {0.0, 0.4}) {
        ExpectMatchesReference(m, RandomPixels(steps * 63, 5, zeros), steps);
      }
    }
  }
}

TEST(ForwardTest, SizeCheck) {
  const Model defaults = RandomModel(DefaultShape(), 1);
  const Model plain = RandomModel(NoConvShape(), 1);
  // Bins, feat and dw have to change together: without convolutions feat equals Bins, and dw holds
  // feat x Hidden floats. Otherwise Compile refuses the weights.
  Weights w = RandomWeights(NoConvShape(), 1);
  w.meta.Bins = 62;
  w.feat = 62;
  w.dw.resize(static_cast<size_t>(62 * w.meta.Hidden));
  const Model bins62 = MustCompile(w);
  // Products that wrap around or turn negative must never match.
  Weights wide;
  wide.meta.Bins = 64;
  wide.feat = 64;
  const Model huge = MustCompile(wide);  // 2^58 + 1 steps x 64 wraps to 64
  // Here -4 x -16 = 64 is positive and equals the pixel count, so it is the test against MinSteps
  // that refuses it.
  Weights negative_bins;
  negative_bins.meta.Bins = -16;  // x -4 = 64; a layer with no outputs leaves no features
  negative_bins.meta.Convs = {{1, 0, 1, 1}};
  negative_bins.convs = {{{1, 0, 1, 1}, {}, {}}};
  const Model negative = MustCompile(negative_bins);
  // With 0 bins a call wants 0 pixels whatever its step count, so an empty span with 3 steps is
  // accepted.
  Weights no_bins;
  no_bins.meta.Outputs = {"a"};
  no_bins.meta.Hidden = 1;
  no_bins.db = {0.5f};
  no_bins.hw = {2};
  no_bins.hb = {-1};
  const Model zero_bins = MustCompile(no_bins);

  struct Case {
    const char* name;
    const Model* m;
    size_t pixels;
    int64_t steps;
    std::string err;  // empty: accepted
  };
  // 189 is 3 x 63, so the first case fails on the minimum of 4 steps alone. 252 is 4 x 63 but not
  // 4 x 62 = 248, so the same input passes for one model and fails for another.
  const Case cases[] = {
      {"too few steps", &defaults, 189, 3, "forward: 189 pixels for 3 steps \xC3\x97 63 bins (min 4 steps)"},
      {"min steps", &defaults, 252, 4, ""},
      {"bins differ", &bins62, 252, 4, "forward: 252 pixels for 4 steps \xC3\x97 62 bins (min 1 steps)"},
      {"one pixel short", &plain, 62, 1, "forward: 62 pixels for 1 steps \xC3\x97 63 bins (min 1 steps)"},
      {"no steps", &plain, 0, 0, "forward: 0 pixels for 0 steps \xC3\x97 63 bins (min 1 steps)"},
      {"negative steps", &plain, 0, -1, "forward: 0 pixels for -1 steps \xC3\x97 63 bins (min 1 steps)"},
      {"overflow", &huge, 64, (int64_t{1} << 58) + 1,
       "forward: 64 pixels for 288230376151711745 steps \xC3\x97 64 bins (min 1 steps)"},
      {"negative bins", &negative, 64, -4, "forward: 64 pixels for -4 steps \xC3\x97 -16 bins (min 1 steps)"},
      {"zero bins", &zero_bins, 0, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> px(c.pixels, 9);
    auto p = c.m->Forward(px, c.steps);
    if (c.err.empty()) {
      // The streamed message is evaluated only when the check fails, so error() is not called on a
      // result that holds a value.
      EXPECT_TRUE(p.has_value()) << p.error().message;
    } else {
      ASSERT_FALSE(p.has_value());
      EXPECT_EQ(p.error().message, c.err);
      EXPECT_FALSE(ForwardHidden(*c.m, px, c.steps).has_value());
    }
  }
  // No features at all: h = max(db, 0), so p = 1 / (1 + exp(-(0.5 * 2 - 1))).
  auto p = zero_bins.Forward({}, 3);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(*p, std::vector<float>{0.5f});
}

// Hand-made: one identity convolution per channel (centre tap 1 and 2), no
// pooling, and dense units that each pick one feature, so that h(j) is the
// largest over time of feature j, channel-major.
TEST(ForwardTest, DenseFeaturesAreChannelMajorAndMaximisedOverTime) {
  Weights m;
  m.meta.Scale = 2;
  m.meta.Bins = 2;
  m.meta.Hidden = 4;
  m.meta.Convs = {{1, 2, 1, 1}};
  conv layer;
  layer.meta = {1, 2, 1, 1};
  layer.w.assign(18, 0.0f);
  // Each 3 x 3 kernel has 9 taps with the centre at index 4; the second channel's taps start at 9.
  layer.w[4] = 1;
  layer.w[9 + 4] = 2;
  layer.b = {0, 0};
  m.convs = {layer};
  m.feat = 4;
  m.dw.assign(16, 0.0f);
  // dw becomes the 4 x 4 identity: row j belongs to unit j and picks feature j.
  for (int j = 0; j < 4; j++) m.dw[j * 4 + j] = 1;
  m.db.assign(4, 0.0f);

  const std::vector<uint8_t> px = {2, 8, 6, 4};  // step 0: 2 8, step 1: 6 4
  // Scale 2 turns the pixels into 1 4 and 3 2. The largest per bin are 3 and 4, taken from
  // different steps, and the second channel doubles them to 6 and 8. Features ordered by bin first
  // would give 3 6 4 8.
  auto h = ForwardHidden(MustCompile(m), px, 2);
  ASSERT_TRUE(h.has_value()) << h.error().message;
  EXPECT_EQ(*h, (std::vector<float>{3, 4, 6, 8}));
}

TEST(ForwardTest, DroppedBinAndStepStillCount) {
  const Model m = RandomModel(DefaultShape(), 3);
  struct Case {
    const char* name;
    int64_t steps;
    int64_t step, bin;
  };
  // Pooling drops bin 62 and a fifth step, but both feed the first
  // convolution's values beside them.
  for (const Case& c : {Case{"bin 62", 4, 1, 62}, Case{"last step", 5, 4, 20}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> px = RandomPixels(c.steps * 63, 4);
    auto before = m.Forward(px, c.steps);
    auto hidden_before = ForwardHidden(m, px, c.steps);
    // Pixels lie step after step, so bin 62 of step 1 is at 1 x 63 + 62 = 125. The xor flips all
    // eight bits, so the pixel changes whatever its value was.
    px[c.step * 63 + c.bin] ^= 0xff;
    auto after = m.Forward(px, c.steps);
    auto hidden_after = ForwardHidden(m, px, c.steps);
    // The results are dereferenced below, so all four must hold values. Comparing both pairs tells
    // a change lost in the stream from one lost in the output layer.
    ASSERT_TRUE(before && after && hidden_before && hidden_after);
    EXPECT_NE(*hidden_before, *hidden_after);
    EXPECT_NE(*before, *after);
  }
}

TEST(ForwardTest, ZeroScale) {
  Weights w = RandomWeights(DefaultShape(), 5);
  // Compile checks array sizes and not Scale, so a scale of 0 is accepted here and takes effect
  // only in Forward.
  w.meta.Scale = 0;
  const Model m = MustCompile(std::move(w));
  // 0 / 0 is not a number and spreads to every output, without an error.
  auto p = m.Forward(std::vector<uint8_t>(20 * 63, 0), 20);
  ASSERT_TRUE(p.has_value()) << p.error().message;
  ASSERT_EQ(p->size(), 3u);
  for (float v : *p) EXPECT_TRUE(std::isnan(v)) << v;
  // Non-zero pixels become +inf; whatever that gives, it is the reference's.
  ExpectMatchesReference(m, RandomPixels(20 * 63, 6), 20);
}

TEST(ForwardTest, LogisticIsNotClamped) {
  Weights w;
  w.meta.Scale = 1;
  w.meta.Bins = 1;
  w.meta.Hidden = 1;
  w.meta.Outputs = {"a", "b", "c", "d", "e", "f"};
  w.feat = 1;
  // Zero weights and a zero bias keep the hidden maximum at 0, so each logit is simply its entry
  // in hb.
  w.dw = {0};
  w.db = {0};
  w.hw.assign(6, 0.0f);
  // Each value sits near a rounding limit of float. exp(-17.5) is about 2.5e-8, under half the
  // spacing below 1 (3.0e-8), so the result rounds to 1; exp(-17), about 4.1e-8, does not.
  // exp(-104), about 6.8e-46, is under half the smallest subnormal (7.0e-46) and rounds to 0,
  // while exp(-103), about 1.9e-45, survives.
  w.hb = {17.5f, 17.0f, -104.0f, -103.0f, -90.0f, 0.0f};
  const Model m = MustCompile(std::move(w));
  auto p = m.Forward(std::vector<uint8_t>{1}, 1);
  ASSERT_TRUE(p.has_value()) << p.error().message;
  ASSERT_EQ(p->size(), 6u);
  EXPECT_TRUE(SameFloat((*p)[0], 1.0f)) << (*p)[0];
  EXPECT_LT((*p)[1], 1.0f);
  EXPECT_TRUE(SameFloat((*p)[2], 0.0f)) << (*p)[2];
  EXPECT_GT((*p)[3], 0.0f);
  EXPECT_EQ(std::fpclassify((*p)[4]), FP_SUBNORMAL) << (*p)[4];
  // The expected value is worked out in double and rounded once, as Logistic does, so the
  // subnormal can be compared exactly.
  EXPECT_TRUE(SameFloat((*p)[4], static_cast<float>(1.0 / (std::exp(90.0) + 1.0))));
  EXPECT_EQ((*p)[5], 0.5f);
}

}  // namespace
}  // namespace nn
