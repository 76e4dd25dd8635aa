// The streamed forward pass against the plain reference, bit for bit, with
// every kernel set: model shapes whose bands, halos and pooling windows fall
// differently, step counts around every boundary, long images, weights that
// force the tap-skipping path, and models compiled from weights that change
// afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <cfenv>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "nn/kernels.h"
#include "nn/forward.h"
#include "nn/model.h"
#include "tests/support/kernel_sets.h"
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

class KernelSets : public testing_support::ForcedKernels {};

INSTANTIATE_TEST_SUITE_P(Sets, KernelSets, testing::ValuesIn(testing_support::kKernelSetNames),
                         testing_support::KernelSetName);

void ExpectSame(const Model& m, const std::vector<uint8_t>& px, int64_t steps) {
  const testing_support::ReferenceResult ref = ReferenceForward(m, px, steps);
  auto h = ForwardHidden(m, px, steps);
  ASSERT_TRUE(h.has_value()) << h.error().message;
  ASSERT_EQ(h->size(), ref.hidden.size());
  for (size_t j = 0; j < ref.hidden.size(); j++) {
    ASSERT_TRUE(SameFloat((*h)[j], ref.hidden[j]))
        << "h[" << j << "] = " << (*h)[j] << ", reference " << ref.hidden[j];
  }
  auto p = m.Forward(px, steps);
  ASSERT_TRUE(p.has_value()) << p.error().message;
  ASSERT_EQ(p->size(), ref.p.size());
  for (size_t i = 0; i < ref.p.size(); i++) {
    ASSERT_TRUE(SameFloat((*p)[i], ref.p[i])) << "p[" << i << "] = " << (*p)[i];
  }
}

ModelShape Shape(int64_t bins, std::vector<ConvMeta> convs, int64_t hidden, int64_t outputs) {
  ModelShape s;
  s.bins = bins;
  s.convs = std::move(convs);
  s.hidden = hidden;
  s.outputs = outputs;
  return s;
}

struct ShapeCase {
  const char* name;
  ModelShape shape;
  std::vector<int64_t> steps;
};

std::vector<ShapeCase> Shapes() {
  return {
      // tpool 4: one dense step from 4 input steps; bands of 6, 6, 12 and 24
      // rows; steps that fill no band, one band, and many with a remainder.
      {"default", DefaultShape(), {4, 5, 6, 7, 8, 9, 11, 12, 13, 23, 24, 25, 47, 48, 49, 97, 301}},
      {"no convs", Shape(9, {}, 5, 2), {1, 2, 15, 16, 17, 40}},
      {"no convs, no bins", Shape(0, {}, 3, 1), {1, 33}},
      // PoolT 3 twice: tpool 9, halos scaled through both.
      {"pool 3x3", Shape(11, {{1, 6, 3, 1}, {6, 5, 3, 2}}, 33, 3), {9, 10, 17, 18, 26, 27, 28, 200}},
      // Channels that are no multiple of the block, bins of one vector and
      // of a vector and one.
      {"odd channels", Shape(9, {{1, 3, 1, 1}, {3, 7, 2, 1}, {7, 5, 1, 3}}, 7, 2), {2, 3, 4, 31, 64}},
      {"one bin", Shape(1, {{1, 8, 2, 1}, {8, 4, 1, 1}}, 2, 1), {2, 3, 5, 50}},
      {"wide", Shape(17, {{1, 4, 1, 2}}, 40, 1), {1, 2, 3, 26, 27}},
      // Bins run out at the last layer: no features at all.
      {"shrinking", Shape(5, {{1, 3, 2, 2}, {3, 2, 1, 1}, {2, 2, 1, 3}}, 4, 2), {2, 3, 11}},
      // Input channel strides of every written-out copy (1, 16, 32, 48, 64)
      // and past them (80: the portable block), widths that fill no block
      // of 16 channels, and position counts that leave every remainder of 6.
      {"channel strides", Shape(10, {{1, 40, 1, 1}, {40, 70, 2, 2}, {70, 20, 1, 1}, {20, 33, 1, 1}},
                                5, 2),
       {2, 3, 4, 5, 7, 13, 40}},
      // Rows of fewer bins than a run of positions takes, with pairs of
      // output blocks: taken over the padded rows.
      {"few bins, 32 channels", Shape(4, {{1, 16, 1, 1}, {16, 32, 1, 1}, {32, 48, 1, 1}}, 5, 2),
       {1, 2, 3, 4, 9, 40}},
      // Dense rows of one channel and many bins, and more features than a
      // dense block lists at once.
      {"one channel, many bins", Shape(150, {{1, 1, 1, 1}}, 5, 1), {1, 7, 13}},
      {"many features", Shape(2000, {}, 33, 1), {1, 7}},
      {"sixty-four", Shape(7, {{1, 64, 1, 1}, {64, 9, 1, 1}, {9, 16, 1, 2}}, 3, 1), {1, 2, 5, 6, 19}},
      // Five layers, pooling of 1 along time between 2s, and PoolF 4.
      {"deep", Shape(40, {{1, 4, 1, 1}, {4, 8, 2, 4}, {8, 4, 1, 1}, {4, 4, 2, 1}, {4, 12, 1, 2}}, 9, 3),
       {4, 5, 7, 8, 9, 77}},
  };
}

TEST_P(KernelSets, ShapesAndStepCountsMatchReference) {
  for (const ShapeCase& c : Shapes()) {
    const Model m = RandomModel(c.shape, 3);
    for (int64_t steps : c.steps) {
      SCOPED_TRACE(std::string(c.name) + " steps " + std::to_string(steps));
      ExpectSame(m, RandomPixels(steps * c.shape.bins, static_cast<uint64_t>(steps)), steps);
    }
  }
}

TEST_P(KernelSets, LongImageMatchesReference) {
  const Model m = RandomModel(DefaultShape(), 4);
  ExpectSame(m, RandomPixels(5003 * 63, 9), 5003);
}

// Infinite and NaN weights take the path that skips the taps; the same
// shapes and boundaries must hold there.
TEST_P(KernelSets, NonFiniteConvWeightsMatchReference) {
  for (const ShapeCase& c : Shapes()) {
    if (c.shape.convs.empty()) continue;
    for (float value : {kInf, -kInf, kNaN}) {
      Weights w = RandomWeights(c.shape, 5);
      testing_support::Plant(w.convs.back().w, 2, 1, value);
      testing_support::Plant(w.convs.front().w, 3, 1, value);
      const Model m = MustCompile(std::move(w));
      for (int64_t steps : {c.steps.front(), c.steps.back()}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(value) + " steps " +
                     std::to_string(steps));
        ExpectSame(m, RandomPixels(steps * c.shape.bins, 7, 0.0), steps);
        ExpectSame(m, RandomPixels(steps * c.shape.bins, 8, 0.5), steps);
      }
    }
  }
}

// Biases and dense weights may be anything on the padded path: no padding
// ever meets them.
TEST_P(KernelSets, NonFiniteBiasesAndDenseWeightsMatchReference) {
  struct Case {
    const char* name;
    float value;
  };
  for (const Case& c : {Case{"+inf", kInf}, Case{"-inf", -kInf}, Case{"NaN", kNaN}}) {
    SCOPED_TRACE(c.name);
    Weights w = RandomWeights(DefaultShape(), 6);
    testing_support::Plant(w.convs[1].b, 1, 2, c.value);
    testing_support::Plant(w.dw, 2, 3, c.value);
    testing_support::Plant(w.db, 3, 1, c.value);
    ExpectSame(MustCompile(std::move(w)), RandomPixels(41 * 63, 4), 41);
  }
}

TEST_P(KernelSets, ZeroAndNegativeScaleMatchReference) {
  for (float scale : {0.0f, -32.0f, 1e-30f}) {
    SCOPED_TRACE(scale);
    Weights w = RandomWeights(DefaultShape(), 7);
    w.meta.Scale = scale;
    const Model m = MustCompile(std::move(w));
    ExpectSame(m, RandomPixels(37 * 63, 5), 37);
    ExpectSame(m, std::vector<uint8_t>(8 * 63, 0), 8);
  }
}

// A -0 dense bias with weights that keep every sum at -0: the ReLU must give
// +0, as the reference's max does.
TEST_P(KernelSets, NegativeZeroDenseSumBecomesPlusZero) {
  Weights m = RandomWeights(DefaultShape(), 8);
  for (float& w : m.dw) w = -std::abs(w);
  for (float& b : m.db) b = -0.0f;
  for (float& b : m.convs.back().b) b = -100;  // every feature +0
  ExpectSame(MustCompile(std::move(m)), RandomPixels(12 * 63, 6), 12);
}

// The kernels leave out channels and features that are zero across a block,
// which changes no bit only while every weight is finite, the compare never
// takes a NaN for a zero, and the rounding is to nearest. Each case is
// mostly zeros, so that much is left out, and breaks one of those premises
// where it would show.
TEST_P(KernelSets, ZeroTermsLeftOutMatchReference) {
  struct Case {
    const char* name;
    ModelShape shape;
    float scale;
    float dense_weight;  // planted in dw when not 0
    float last_bias;     // every bias of the last convolution, when not 0
    bool nan_channel = false;  // one channel of the last convolution all NaN
  };
  const Case cases[] = {
      {"sparse input", DefaultShape(), 32, 0, 0},
      {"zero features, an infinite dense weight", DefaultShape(), 32, kInf, -100},
      {"zero features, a NaN dense weight", DefaultShape(), 32, kNaN, -100},
      // 0 / 0: every zero pixel is a NaN, at the first convolution or, with
      // none, at the dense layer.
      {"NaN input", DefaultShape(), 0, 0, 0},
      {"NaN input, no convolutions", Shape(63, {}, 40, 3), 0, 0, 0},
      {"-0 input, no convolutions", Shape(63, {}, 40, 3), -32, 0, 0},
      // A NaN feature among zeros, in rows of 64 channels and of more.
      {"NaN feature", DefaultShape(), 32, 0, 0, true},
      {"NaN feature, 80 channels", Shape(63, {{1, 80, 1, 4}}, 8, 3), 32, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Weights w = RandomWeights(c.shape, 11);
    w.meta.Scale = c.scale;
    if (c.dense_weight != 0) testing_support::Plant(w.dw, 5, 7, c.dense_weight);
    if (c.last_bias != 0) {
      for (float& b : w.convs.back().b) b = c.last_bias;
    }
    for (conv& layer : w.convs) {
      for (float& b : layer.b) b = b - 0.5f;  // more zeros after each ReLU
    }
    if (c.nan_channel) w.convs.back().b[3] = kNaN;
    const Model m = MustCompile(std::move(w));
    for (int64_t steps : {4, 61}) {
      ExpectSame(m, RandomPixels(steps * 63, static_cast<uint64_t>(steps), 0.97), steps);
    }
  }
}

// Called under another rounding mode, the pass still rounds to nearest.
TEST_P(KernelSets, OtherRoundingModeOfTheCallerIsSetAside) {
  const Model m = RandomModel(DefaultShape(), 12);
  const std::vector<uint8_t> px = RandomPixels(45 * 63, 13, 0.9);
  const testing_support::ReferenceResult ref = ReferenceForward(m, px, 45);
  for (int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    auto h = ForwardHidden(m, px, 45);
    const int after = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(after, mode) << "the caller's mode is restored";
    ASSERT_TRUE(h.has_value());
    for (size_t j = 0; j < ref.hidden.size(); j++) {
      ASSERT_TRUE(SameFloat((*h)[j], ref.hidden[j])) << "mode " << mode << " h[" << j << "]";
    }
  }
}

// Nothing from one image or model shape leaks into the next call on the
// same thread.
TEST_P(KernelSets, CallsAfterOtherShapesMatchReference) {
  const Model big = RandomModel(DefaultShape(), 9);
  const Model small = RandomModel(Shape(9, {{1, 3, 1, 1}, {3, 7, 2, 1}}, 7, 2), 9);
  ExpectSame(big, RandomPixels(301 * 63, 1), 301);
  ExpectSame(small, RandomPixels(10 * 9, 2), 10);
  ExpectSame(big, RandomPixels(5 * 63, 3, 0.9), 5);
  ExpectSame(small, RandomPixels(3 * 9, 4), 3);
}

// A Model keeps what it was compiled from: weights edited afterwards, in
// place or replaced, change only a model compiled from them anew.
TEST(CompileTest, LaterEditsOfTheWeightsChangeNoModel) {
  Weights w = RandomWeights(DefaultShape(), 10);
  const Model m = MustCompile(w);
  const std::vector<uint8_t> px = RandomPixels(20 * 63, 1);
  const auto before = m.Forward(px, 20);
  ASSERT_TRUE(before.has_value());
  testing_support::Plant(w.convs[2].w, 1, 1, kInf);
  for (float& x : w.dw) x = x * 2;
  w.convs[0].w = std::vector<float>(w.convs[0].w.size(), kInf);
  const Model edited = MustCompile(w);
  ExpectSame(edited, px, 20);
  ExpectSame(m, px, 20);
  EXPECT_EQ(*m.Forward(px, 20), *before);
  EXPECT_NE(*edited.Forward(px, 20), *before);
}

TEST(CompileTest, CopiedAndMovedModelsKeepWorking) {
  Model m = RandomModel(DefaultShape(), 13);
  const std::vector<uint8_t> px = RandomPixels(20 * 63, 3);
  ASSERT_TRUE(m.Forward(px, 20).has_value());
  const Model copy = m;
  Model moved = std::move(m);
  ExpectSame(moved, px, 20);
  ExpectSame(copy, px, 20);
}

// Weights built by hand whose arrays do not fit their header are refused:
// the kernels index by the header alone.
TEST(CompileTest, RefusesArraysThatDoNotFitTheHeader) {
  struct Case {
    const char* name;
    void (*spoil)(Weights&);
    std::string message;
  } cases[] = {
      {"layer count", [](Weights& w) { w.convs.pop_back(); },
       "weights: 3 layers for a header of 4"},
      {"layer differs", [](Weights& w) { w.convs[1].meta.Out = 31; },
       "weights: conv {In:16 Out:31 PoolT:2 PoolF:2} where the header has {In:16 Out:32 PoolT:2 PoolF:2}"},
      {"chain", [](Weights& w) { w.convs[1].meta.In = w.meta.Convs[1].In = 8; },
       "weights: conv {In:8 Out:32 PoolT:2 PoolF:2} does not follow 16 channels"},
      {"short w", [](Weights& w) { w.convs[2].w.pop_back(); },
       "weights: conv {In:32 Out:32 PoolT:1 PoolF:2} w has 9215 floats, want 288 x 32"},
      {"long b", [](Weights& w) { w.convs[0].b.push_back(0); },
       "weights: conv {In:1 Out:16 PoolT:2 PoolF:2} b has 17 floats, want 16 x 1"},
      {"feat", [](Weights& w) { w.feat = 447; }, "weights: feat 447 for 64 channels by 7 bins"},
      {"tpool", [](Weights& w) { w.tpool = 1; }, "weights: tpool 1 for time pooling 4"},
      {"dw", [](Weights& w) { w.dw.pop_back(); }, "weights: dw has 28671 floats, want 448 x 64"},
      {"db", [](Weights& w) { w.db.clear(); }, "weights: db has 0 floats, want 64 x 1"},
      {"hw", [](Weights& w) { w.meta.Outputs.push_back("x"); },
       "weights: hw has 192 floats, want 4 x 64"},
      {"hb", [](Weights& w) { w.hb.push_back(0); }, "weights: hb has 4 floats, want 3 x 1"},
  };
  for (const Case& c : cases) {
    Weights w = RandomWeights(DefaultShape(), 1);
    c.spoil(w);
    auto m = Compile(std::move(w));
    ASSERT_FALSE(m.has_value()) << c.name;
    EXPECT_EQ(m.error().message, c.message) << c.name;
  }
}

// Many threads on one model: they share its plan, each with rows of its own.
TEST(PlanTest, ThreadsShareOneModel) {
  const Model m = RandomModel(DefaultShape(), 14);
  std::vector<std::vector<uint8_t>> images;
  std::vector<testing_support::ReferenceResult> want;
  for (int i = 0; i < 8; i++) {
    const int64_t steps = 4 + 13 * i;
    images.push_back(RandomPixels(steps * 63, static_cast<uint64_t>(i)));
    want.push_back(ReferenceForward(m, images.back(), steps));
  }
  std::vector<std::vector<float>> got(images.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < images.size(); i++) {
    threads.emplace_back([&, i] {
      for (int rep = 0; rep < 3; rep++) {
        auto p = m.Forward(images[i], static_cast<int64_t>(images[i].size() / 63));
        if (p) got[i] = *p;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < images.size(); i++) {
    ASSERT_EQ(got[i].size(), want[i].p.size()) << i;
    for (size_t k = 0; k < got[i].size(); k++) EXPECT_TRUE(SameFloat(got[i][k], want[i].p[k])) << i;
  }
}

// The widest set this machine can run is the one in use unless another is
// forced; forcing one that does not run here is not possible.
TEST(DispatchTest, WidestSetUnlessForced) {
  const char* widest = "baseline";
  for (const char* name : testing_support::kKernelSetNames) {
    if (UsableKernels(name) != nullptr) widest = name;
  }
  EXPECT_EQ(std::string(ActiveKernels().name), widest);
  ForceBaseline(true);
  EXPECT_EQ(std::string(ActiveKernels().name), "baseline");
  ForceBaseline(false);
  EXPECT_EQ(std::string(ActiveKernels().name), widest);
  EXPECT_EQ(UsableKernels("avx1024"), nullptr);
  ASSERT_NE(UsableKernels("baseline"), nullptr);
  EXPECT_EQ(std::string(UsableKernels("baseline")->name), "baseline");
#if defined(__x86_64__)
  EXPECT_EQ(UsableKernels("avx2") != nullptr, __builtin_cpu_supports("avx2") != 0);
  if (!__builtin_cpu_supports("avx512f")) {
    EXPECT_EQ(UsableKernels("avx512"), nullptr);
  }
#endif
}

}  // namespace
}  // namespace nn
