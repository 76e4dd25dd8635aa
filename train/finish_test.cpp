/*
 * Checks that a "yes" precision given per output is read, refused and applied as intended. The
 * parser is tested on text alone. The other tests share fitSet, a tiny network with seeded weights
 * whose images are labelled by the network's own scores, so precision falls predictably with the
 * level. Finish is then run under different rules and the resulting files, levels and weights are
 * compared.
 */
#include "train/finish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "nn/meta_json.h"
#include "nn/model.h"
#include "train/evaluate.h"
#include "train/network.h"

namespace train {
namespace {

TEST(ParseYesPrecision, OneNumberOrOnePerOutput) {
  struct Case {
    const char* text;
    double all;                          // yes_precision after
    std::map<std::string, double> of;    // yes_precision_of after
  };
  // The doubles are compared exactly, which works because the text and the literal both round to
  // the nearest double. A list leaves yes_precision at its default of 0.9995.
  const Case taken[] = {
      {"0.999", 0.999, {}},
      {"0", 0, {}},
      {"1", 1, {}},
      {"+0.999", 0.999, {}},  // as every number option reads it
      {"1e-3", 0.001, {}},
      {"LT=0.999", 0.9995, {{"LT", 0.999}}},
      {"LT=0.999,ST=0.9995,Bat=1", 0.9995, {{"LT", 0.999}, {"ST", 0.9995}, {"Bat", 1}}},
  };
  for (const Case& c : taken) {
    SCOPED_TRACE(c.text);
    LevelRule rule;
    ASSERT_TRUE(ParseYesPrecision(c.text, &rule).has_value());
    EXPECT_EQ(rule.yes_precision, c.all);
    EXPECT_EQ(rule.yes_precision_of, c.of);
  }
  // The list cases fail for different reasons: "LT=0.9,,ST=1" has an empty item, "LT=0.9;ST=1"
  // leaves "0.9;ST=1" to be read as a number, and "LT=0.9,0.8" has a second item without a name.
  const char* refused[] = {"",        "x",           "1.5",         "-0.1",         "nan",
                           "inf",     "1e400",       "0x1",         " 0.9",         "0.9 ",
                           "LT=",     "=0.9",        "LT=0.9,",     "LT=0.9,,ST=1", "LT=1.5",
                           "LT=nan",  "LT=0.9;ST=1", "LT=0.9,0.8",  "LT=0.9,LT=0.8"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    LevelRule rule;
    // Starts with an entry so that a refusal which cleared or partly replaced the list would show.
    rule.yes_precision_of = {{"ST", 0.5}};
    auto status = ParseYesPrecision(text, &rule);
    ASSERT_FALSE(status.has_value());
    EXPECT_TRUE(status.error().message.starts_with("want ")) << status.error().message;
    EXPECT_EQ(status.error().message.find('\n'), std::string::npos);
    EXPECT_EQ(rule.yes_precision, 0.9995);  // a refusal leaves the rule as it was
    EXPECT_EQ(rule.yes_precision_of, (std::map<std::string, double>{{"ST", 0.5}}));
  }
  // One number after a list is the one precision of every output.
  LevelRule rule;
  ASSERT_TRUE(ParseYesPrecision("LT=0.9", &rule).has_value());
  ASSERT_TRUE(ParseYesPrecision("0.99", &rule).has_value());
  EXPECT_EQ(YesPrecision(rule, "LT"), 0.99);
}

// Every output has a valid pair of thresholds, so kFit has levels to fit onto and PlanThresholds
// does not switch to kChoose. The 63 bins must match the row width of the images in fitSet.
constexpr char kTemplate[] =
    R"({"version":"tiny","scale":32,"bins":63,)"
    R"("convs":[{"In":1,"Out":4,"PoolT":2,"PoolF":2}],"hidden":8,"outputs":["LT","ST","Bat"],)"
    R"("thresholds":{"LT":[0.4,0.9],"ST":[0.05,0.6],"Bat":[0.3,0.95]}})";

// Random weights, and images labelled from their own scores so that every
// output's precision falls as its level goes down: the eight best-scoring
// images are positives, then every other one.
struct FitSet {
  nn::Meta meta;
  Shape shape;
  std::vector<float> params;
  std::vector<Sample> val;
};

FitSet fitSet() {
  FitSet set;
  set.meta = *nn::ParseMeta(kTemplate);
  set.shape = *ShapeOf(set.meta);
  set.params = HeInit(set.shape, 3);
  for (int k = 0; k < 60; k++) {
    Sample s;
    s.steps = 30;
    s.pixels.resize(30 * 63);
    // A fixed pattern that varies with k, so the images differ but each run sees the same ones.
    // Pixel 20 is 140 % 97 = 43 in image 0 and 161 % 97 = 64 in image 1.
    for (size_t i = 0; i < s.pixels.size(); i++) s.pixels[i] = static_cast<uint8_t>((i * (k + 7) + k * k) % 97);
    s.targets = {0, 0, 0};
    set.val.push_back(std::move(s));
  }
  // The images are scored while their targets are still zero; the labels are then derived from
  // these scores.
  auto pr = PredictModel(*nn::Compile(ToWeights(set.meta, set.shape, set.params)), set.val, 1);
  // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot stand in
  // a function that returns one.
  EXPECT_TRUE(pr.has_value());
  for (size_t out = 0; out < 3; out++) {
    std::vector<size_t> order(set.val.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return pr->p[a][out] > pr->p[b][out]; });
    // Rank 8 is even, so the first nine ranks are positives, followed by a negative and a positive
    // in turn: 34 positives among 60.
    for (size_t r = 0; r < order.size(); r++) set.val[order[r]].targets[out] = r < 8 || r % 2 == 0;
  }
  return set;
}

TEST(Finish, APerOutputPrecisionMovesThatOutputAlone) {
  const FitSet set = fitSet();
  // Finish takes the parameters by value, so each fit starts from the same untouched set.params.
  auto fit = [&](const LevelRule& rule) {
    auto done = Finish(set.meta, set.shape, set.params, Thresholds::kFit, set.val, rule, "", 1);
    EXPECT_TRUE(done.has_value());
    return std::move(*done);
  };
  const Finished all = fit(LevelRule{});
  LevelRule lower_lt;
  // With no equal scores, precision 0.9995 reaches only the top 9 images, while 0.6 reaches down
  // to the top 45, of which 27 are positives (27 / 45 = 0.6). LT's chosen "yes" level therefore
  // drops clearly.
  lower_lt.yes_precision_of = {{"LT", 0.6}};
  const Finished lt = fit(lower_lt);
  LevelRule named;  // every output named with the one precision: the same file
  named.yes_precision_of = {{"LT", 0.9995}, {"ST", 0.9995}, {"Bat", 0.9995}};
  EXPECT_EQ(fit(named).file_bytes, all.file_bytes);

  ASSERT_EQ(lt.fitted.size(), 3u);
  EXPECT_NE(lt.fitted[0], all.fitted[0]);
  EXPECT_EQ(lt.fitted[1], all.fitted[1]);
  EXPECT_EQ(lt.fitted[2], all.fitted[2]);
  // Only LT's output layer row and bias differ.
  const nn::Weights a = all.model->weights(), b = lt.model->weights();
  // Weights per output. The rows follow one another in output order, so LT's row is the first
  // `hidden` values and the comparison below starts after it.
  const size_t hidden = a.hb.empty() ? 0 : a.hw.size() / a.hb.size();
  EXPECT_NE(a.hb[0], b.hb[0]);
  EXPECT_EQ(a.hb[1], b.hb[1]);
  EXPECT_EQ(a.hb[2], b.hb[2]);
  EXPECT_TRUE(std::equal(a.hw.begin() + hidden, a.hw.end(), b.hw.begin() + hidden));
  EXPECT_EQ(a.convs.size(), b.convs.size());
  EXPECT_EQ(a.dw, b.dw);
  // The lower precision takes LT's "yes" level down: more images above it.
  auto yes_count = [&](const Finished& f) {
    auto pr = PredictModel(*f.model, set.val, 1);
    return std::count_if(pr->p.begin(), pr->p.end(), [&](const std::vector<float>& p) {
      return p[0] >= set.meta.Thresholds.at("LT")[1];
    });
  };
  EXPECT_GT(yes_count(lt), yes_count(all));
}

TEST(PlanThresholds, APrecisionForAnOutputTheModelLacksIsRefused) {
  const FitSet set = fitSet();
  LevelRule rule;
  rule.yes_precision_of = {{"LT", 0.9}, {"Noise", 0.9}};
  // kFit is asked for outright, so fit_min plays no part; under kAuto these 60 images would fall
  // short of 1000 positives and give kKeep.
  auto plan = PlanThresholds(Thresholds::kFit, set.meta, set.val, rule, "l.csv");
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error().message, "-yes-precision names \"Noise\", which the model has no output of");
  // The same call without the unknown name passes, which shows that the name alone caused the
  // refusal.
  rule.yes_precision_of.erase("Noise");
  EXPECT_TRUE(PlanThresholds(Thresholds::kFit, set.meta, set.val, rule, "l.csv").has_value());
}

}  // namespace
}  // namespace train
