// The streamed forward pass against the plain reference, bit for bit, with
// both kernel sets: model shapes whose bands, halos and pooling windows fall
// differently, step counts around every boundary, long images, weights that
// force the tap-skipping path, and models that change after being planned.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "nn/kernels.h"
#include "nn/forward.h"
#include "nn/layers.h"
#include "nn/model.h"
#include "tests/support/random_model.h"
#include "tests/support/reference_forward.h"

namespace nn {
namespace {

using testing_support::DefaultShape;
using testing_support::ModelShape;
using testing_support::RandomModel;
using testing_support::RandomPixels;
using testing_support::ReferenceForward;
using testing_support::SameFloat;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Runs the body once per kernel set that this processor can run.
class KernelSets : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ForceBaseline(GetParam()); }
  void TearDown() override { ForceBaseline(false); }
};

INSTANTIATE_TEST_SUITE_P(Both, KernelSets, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "baseline" : "active");
                         });

void ExpectSame(const Model& m, const std::vector<uint8_t>& px, int64_t steps) {
  const testing_support::ReferenceResult ref = ReferenceForward(m, px, steps);
  auto h = forwardHidden(m, px, steps);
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
      Model m = RandomModel(c.shape, 5);
      testing_support::Plant(m.convs.back().w, 2, 1, value);
      testing_support::Plant(m.convs.front().w, 3, 1, value);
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
    Model m = RandomModel(DefaultShape(), 6);
    testing_support::Plant(m.convs[1].b, 1, 2, c.value);
    testing_support::Plant(m.dw, 2, 3, c.value);
    testing_support::Plant(m.db, 3, 1, c.value);
    ExpectSame(m, RandomPixels(41 * 63, 4), 41);
  }
}

TEST_P(KernelSets, ZeroAndNegativeScaleMatchReference) {
  for (float scale : {0.0f, -32.0f, 1e-30f}) {
    SCOPED_TRACE(scale);
    Model m = RandomModel(DefaultShape(), 7);
    m.meta.Scale = scale;
    ExpectSame(m, RandomPixels(37 * 63, 5), 37);
    ExpectSame(m, std::vector<uint8_t>(8 * 63, 0), 8);
  }
}

// A -0 dense bias with weights that keep every sum at -0: the ReLU must give
// +0, as the reference's max does.
TEST_P(KernelSets, NegativeZeroDenseSumBecomesPlusZero) {
  Model m = RandomModel(DefaultShape(), 8);
  for (float& w : m.dw) w = -std::abs(w);
  for (float& b : m.db) b = -0.0f;
  for (float& b : m.convs.back().b) b = -100;  // every feature +0
  ExpectSame(m, RandomPixels(12 * 63, 6), 12);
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

TEST(PlanTest, CopyOfPlannedModelPlansAfresh) {
  Model m = RandomModel(DefaultShape(), 10);
  const std::vector<uint8_t> px = RandomPixels(20 * 63, 1);
  ASSERT_TRUE(m.Forward(px, 20).has_value());
  Model copy = m;  // m's plan is made; the copy's must not be its
  testing_support::Plant(copy.convs[2].w, 1, 1, kInf);
  for (float& w : copy.dw) w = w * 2;
  ExpectSame(copy, px, 20);
  ExpectSame(m, px, 20);
}

TEST(PlanTest, ArraysReplacedAfterPlanningAreNoticed) {
  Model m = RandomModel(DefaultShape(), 11);
  const std::vector<uint8_t> px = RandomPixels(20 * 63, 2);
  ASSERT_TRUE(m.Forward(px, 20).has_value());
  m.convs[0].w = std::vector<float>(m.convs[0].w.size(), kInf);
  m.dw = RandomModel(DefaultShape(), 12).dw;
  ExpectSame(m, px, 20);
}

TEST(PlanTest, MovedModelKeepsWorking) {
  Model m = RandomModel(DefaultShape(), 13);
  const std::vector<uint8_t> px = RandomPixels(20 * 63, 3);
  ASSERT_TRUE(m.Forward(px, 20).has_value());
  Model moved = std::move(m);
  ExpectSame(moved, px, 20);
}

// Many threads on one fresh model: they race to make its plan, and each
// has its own rows.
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

TEST(DispatchTest, ForceBaselineSwitchesSets) {
  ForceBaseline(true);
  EXPECT_EQ(std::string(activeKernels().name), "baseline");
  ForceBaseline(false);
#if defined(__x86_64__)
  EXPECT_EQ(std::string(activeKernels().name),
            __builtin_cpu_supports("avx2") ? "avx2" : "baseline");
#endif
}

}  // namespace
}  // namespace nn
