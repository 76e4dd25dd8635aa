#include "nn/evidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "nn/kernels.h"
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

bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Explain against Forward (bit for bit) and against the reference's dense
// values at every step: each winner is the first step holding the unit's
// maximum (for a not-a-number maximum, the first not-a-number step).
void ExpectExact(const Model& m, const std::vector<uint8_t>& px, int64_t steps) {
  auto e = Explain(m, px, steps);
  ASSERT_TRUE(e.has_value()) << e.error().message;
  auto p = m.Forward(px, steps);
  ASSERT_TRUE(p.has_value());
  ASSERT_EQ(e->probabilities.size(), p->size());
  for (size_t i = 0; i < p->size(); i++) {
    ASSERT_TRUE(SameBits(e->probabilities[i], (*p)[i])) << "p[" << i << "]";
  }
  const testing_support::ReferenceResult ref = ReferenceForward(m, px, steps);
  ASSERT_EQ(e->dense_steps, static_cast<int64_t>(ref.dense.size()));
  ASSERT_EQ(e->hidden.size(), ref.hidden.size());
  for (size_t u = 0; u < ref.hidden.size(); u++) {
    const HiddenWinner& w = e->hidden[u];
    ASSERT_TRUE(SameFloat(w.value, ref.hidden[u])) << "unit " << u;
    int64_t want = 0;
    while (!SameFloat(ref.dense[static_cast<size_t>(want)][u], ref.hidden[u])) want++;
    ASSERT_EQ(w.step, want) << "unit " << u;
    ASSERT_EQ(w.pooled.first, w.step * m.MinSteps()) << "unit " << u;
    ASSERT_EQ(w.pooled.last, w.step * m.MinSteps() + m.MinSteps() - 1) << "unit " << u;
    ASSERT_LE(w.field.first, w.pooled.first);
    ASSERT_GE(w.field.last, w.pooled.last);
    ASSERT_GE(w.field.first, 0);
    ASSERT_LT(w.field.last, steps);
  }
  // The logit is hb plus the contributions in unit order.
  const size_t hidden = e->hidden.size();
  const Weights& weights = m.weights();
  ASSERT_EQ(e->contributions.size(), weights.meta.Outputs.size() * hidden);
  for (size_t o = 0; o < weights.meta.Outputs.size(); o++) {
    float logit = weights.hb[o];
    for (size_t u = 0; u < hidden; u++) {
      ASSERT_TRUE(SameBits(e->Contribution(o, u), e->hidden[u].value * weights.hw[o * hidden + u]));
      logit = logit + e->Contribution(o, u);
    }
    ASSERT_TRUE(SameBits(e->logits[o], logit)) << "output " << o;
  }
}

class ExplainSets : public testing_support::ForcedKernels {};

INSTANTIATE_TEST_SUITE_P(Sets, ExplainSets, testing::ValuesIn(testing_support::kKernelSetNames),
                         testing_support::KernelSetName);

// Step counts that fill no band, one band, and many bands with a remainder,
// for shapes whose bands and pooling windows fall differently; weights that
// take the tap-skipping path and dense values that are not numbers.
TEST_P(ExplainSets, SameAsForwardAndReference) {
  ModelShape pool3;
  pool3.bins = 11;
  pool3.convs = {{1, 6, 3, 1}, {6, 5, 3, 2}};
  pool3.hidden = 33;
  ModelShape flat;
  flat.bins = 9;
  flat.hidden = 5;
  flat.outputs = 2;
  struct Case {
    const char* name;
    ModelShape shape;
    std::vector<int64_t> steps;
  } cases[] = {
      {"default", DefaultShape(), {4, 5, 7, 23, 24, 25, 97, 301, 1003}},
      {"pool 3x3", pool3, {9, 10, 17, 18, 28, 200}},
      {"no convs", flat, {1, 15, 16, 17, 40}},
  };
  for (const Case& c : cases) {
    for (int variant = 0; variant < 3; variant++) {
      Weights w = RandomWeights(c.shape, 21);
      if (variant == 1 && !w.convs.empty()) testing_support::Plant(w.convs.front().w, 3, 1, kInf);
      if (variant == 2) testing_support::Plant(w.dw, 4, 2, kNaN);
      const Model m = MustCompile(std::move(w));
      for (int64_t steps : c.steps) {
        SCOPED_TRACE(std::string(c.name) + " variant " + std::to_string(variant) + " steps " +
                     std::to_string(steps));
        ExpectExact(m, RandomPixels(steps * c.shape.bins, static_cast<uint64_t>(steps)), steps);
      }
    }
  }
}

// One convolution that passes each pixel on (centre tap 1), pooling 2 x 1
// along time, and two hidden units over all 8 bins: the first sums them,
// the second subtracts them and so stays at +0 throughout.
Weights Detector() {
  Weights m;
  m.meta.Version = "detector";
  m.meta.Scale = 1;
  m.meta.Bins = 8;
  m.meta.Convs = {{1, 1, 2, 1}};
  m.meta.Hidden = 2;
  m.meta.Outputs = {"a", "b"};
  m.convs.push_back({m.meta.Convs[0], {0, 0, 0, 0, 1, 0, 0, 0, 0}, {0}});
  m.tpool = 2;
  m.feat = 8;
  m.dw.assign(8, 1.0f);
  m.dw.resize(16, -1.0f);
  m.db = {0, 0};
  m.hw = {0.5f, 2, -1, 1};
  m.hb = {-3, 0.25f};
  return m;
}

// A bright patch at steps 42 and 43 of an otherwise dark image: the first
// unit wins at the dense step that pools them, the second at step 0, the
// first of its ties.
TEST_P(ExplainSets, WinnerFallsOnThePattern) {
  const Model m = MustCompile(Detector());
  for (int64_t steps : {60, 61, 200}) {
    SCOPED_TRACE(steps);
    std::vector<uint8_t> px(static_cast<size_t>(steps * 8), 0);
    for (int64_t t = 42; t <= 43; t++)
      for (int64_t f = 2; f < 6; f++) px[static_cast<size_t>(t * 8 + f)] = 50;
    auto e = Explain(m, px, steps);
    ASSERT_TRUE(e.has_value()) << e.error().message;
    EXPECT_EQ(e->dense_steps, steps / 2);
    ASSERT_EQ(e->hidden.size(), 2u);
    EXPECT_EQ(e->hidden[0].value, 200.0f);
    EXPECT_EQ(e->hidden[0].step, 21);
    EXPECT_EQ(e->hidden[0].pooled.first, 42);
    EXPECT_EQ(e->hidden[0].pooled.last, 43);
    EXPECT_EQ(e->hidden[0].field.first, 41);
    EXPECT_EQ(e->hidden[0].field.last, 44);
    EXPECT_EQ(e->hidden[1].value, 0.0f);
    EXPECT_EQ(e->hidden[1].step, 0);
    EXPECT_EQ(e->hidden[1].field.first, 0);  // the row above the image is padding
    EXPECT_EQ(e->Contribution(0, 0), 100.0f);
    EXPECT_EQ(e->Contribution(1, 0), -200.0f);
    EXPECT_EQ(e->logits[0], 97.0f);
    ExpectExact(m, px, steps);
  }
}

// A centre tap of +inf makes a zero pixel not a number and any other +inf:
// the first unit's maximum becomes a number no more at the step holding the
// one dark pixel, and stays so; that step is its winner.
TEST_P(ExplainSets, NotANumberWinsWhereItFirstArises) {
  Weights w = Detector();
  w.convs[0].w[4] = kInf;
  const Model m = MustCompile(std::move(w));
  std::vector<uint8_t> px(30 * 8, 9);
  px[17 * 8 + 3] = 0;
  px[25 * 8 + 3] = 0;
  auto e = Explain(m, px, 30);
  ASSERT_TRUE(e.has_value()) << e.error().message;
  EXPECT_TRUE(std::isnan(e->hidden[0].value));
  EXPECT_EQ(e->hidden[0].step, 8);
  EXPECT_TRUE(std::isnan(e->probabilities[0]));
  ExpectExact(m, px, 30);
}

TEST(ExplainTest, RefusesAsForwardDoes) {
  const Model m = RandomModel(DefaultShape(), 1);
  std::vector<uint8_t> px(3 * 63, 1);
  auto e = Explain(m, px, 3);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().message, m.Forward(px, 3).error().message);
}

}  // namespace
}  // namespace nn
