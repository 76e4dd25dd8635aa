// The training loop, its augmentations and the choice of thresholds, on
// the tiny labelled set.
#include "train/train.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "base/fs.h"
#include "ex7/image.h"
#include "nn/meta_json.h"
#include "nn/model.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_set.h"
#include "train/checkpoint.h"
#include "train/evaluate.h"
#include "results/labels.h"

namespace train {
namespace {

double logit(double p) { return std::log(p / (1 - p)); }

// A one-layer template with thresholds.
constexpr char kTemplate[] =
    R"({"version":"tiny","scale":32,"bins":63,)"
    R"("convs":[{"In":1,"Out":4,"PoolT":2,"PoolF":2}],"hidden":8,"outputs":["LT","ST","Bat"],)"
    R"("thresholds":{"LT":[0.4,0.9],"ST":[0.05,0.6],"Bat":[0.3,0.95]}})";

std::vector<Sample> loadSet(const std::string& labels_path, const Shape& shape) {
  auto labels = results::ReadLabels(labels_path);
  EXPECT_TRUE(labels.has_value());
  EXPECT_EQ(labels->possible, 1);
  auto loaded = LoadSamples(*labels, {0, 1, 2}, shape.tpool, 2);
  EXPECT_TRUE(loaded.has_value()) << loaded.error().message;
  return std::move(loaded->samples);
}

// The tiny template's shape and the 40 images of WriteTinySet in dir.
struct TinySet {
  Shape shape;
  std::vector<Sample> samples;
};

TinySet tinySet(const testing_support::TempDir& dir) {
  auto meta = nn::ParseMeta(testing_support::kTinyTemplate);
  EXPECT_TRUE(meta.has_value());
  auto shape = ShapeOf(meta.value());
  EXPECT_TRUE(shape.has_value());
  std::vector<Sample> samples = loadSet(testing_support::WriteTinySet(dir), shape.value());
  EXPECT_EQ(samples.size(), 40u);
  return {std::move(shape.value()), std::move(samples)};
}

// How far training moves the weights from start (Euclidean distance).
double distanceFromStart(const TinySet& set, const std::vector<float>& start, int epochs, double lr,
                         double anchor) {
  Options options;
  options.epochs = epochs;
  options.batch = 8;
  options.lr = lr;
  options.crop = 32;
  options.anchor = anchor;
  auto trained = Train(set.shape, start, set.samples, {}, options, nullptr);
  EXPECT_TRUE(trained) << trained.error().message;
  if (!trained) return 0;
  double sum = 0;
  for (size_t i = 0; i < start.size(); i++) {
    const double d = static_cast<double>((*trained)[i]) - start[i];
    sum += d * d;
  }
  return std::sqrt(sum);
}

TEST(Train, LossFallsAndThreadsDoNotMatter) {
  testing_support::TempDir dir;
  const auto [shape, samples] = tinySet(dir);

  Options options;
  options.epochs = 15;
  options.batch = 8;
  options.lr = 0.02;
  options.crop = 32;
  options.seed = 4;
  std::vector<double> losses;
  options.workers = 1;
  const auto one = Train(shape, HeInit(shape, 4), samples, {}, options,
                         [&](const EpochStats& e) { losses.push_back(e.train_loss); });
  ASSERT_TRUE(one) << one.error().message;
  ASSERT_EQ(losses.size(), 15u);
  EXPECT_LT(losses.back(), 0.5 * losses.front());

  options.workers = 3;
  const auto three = Train(shape, HeInit(shape, 4), samples, {}, options, nullptr);
  ASSERT_TRUE(three) << three.error().message;
  EXPECT_EQ(*one, *three);
}

// A run stopped after any epoch and started again from its checkpoint ends
// with the parameters of a run never stopped; a checkpoint of other
// options, images or starting parameters is refused.
TEST(Train, ResumesFromACheckpointToTheSameParameters) {
  testing_support::TempDir dir;
  const auto [shape, samples] = tinySet(dir);
  Options options;
  options.epochs = 4;
  options.batch = 8;
  options.lr = 0.02;
  options.crop = 32;
  options.gain = 0.3;
  options.shift = 1;
  options.background = 8;
  options.seed = 5;
  options.workers = 2;
  const std::vector<float> start = HeInit(shape, 4);
  std::vector<Checkpoint> kept;
  Hooks saving;
  saving.checkpoint = [&](const Checkpoint& c) {
    kept.push_back(c);
    return base::Status{};
  };
  const auto whole = Train(shape, start, samples, {}, options, nullptr, saving);
  ASSERT_TRUE(whole) << whole.error().message;
  ASSERT_EQ(kept.size(), 4u);

  for (size_t stop : {0u, 2u, 3u}) {
    SCOPED_TRACE("stopped after epoch " + std::to_string(stop + 1));
    // Through the file format, as a second process would read it.
    auto read = DecodeCheckpoint(EncodeCheckpoint(kept[stop]));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->epoch, static_cast<int64_t>(stop + 1));
    Hooks resuming;
    resuming.resume = &*read;
    std::vector<int64_t> epochs;
    const auto rest = Train(shape, start, samples, {}, options,
                            [&](const EpochStats& e) { epochs.push_back(e.epoch); }, resuming);
    ASSERT_TRUE(rest) << rest.error().message;
    EXPECT_EQ(epochs.size(), 3 - stop);
    EXPECT_EQ(*rest, *whole);
  }

  Hooks resuming;
  resuming.resume = &kept[1];
  resuming.resume_name = "run.checkpoint";
  Options other = options;
  other.seed = 6;
  std::vector<float> other_start = start;
  other_start[0] += 1;
  const std::vector<Sample> fewer(samples.begin(), samples.end() - 1);
  for (const auto& [o, p, set] : {std::tuple{other, start, samples}, std::tuple{options, other_start, samples},
                                  std::tuple{options, start, fewer}}) {
    const auto refused = Train(shape, p, set, {}, o, nullptr, resuming);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "run.checkpoint: from another run (other images, options or starting weights); "
              "delete it to start afresh");
  }
}

// The pull toward the starting parameters: none lets training move them,
// a full pull (rate times anchor of 1 or more) undoes every step, and one
// in between keeps them nearer than none.
TEST(Train, AnchorPullsTowardTheStart) {
  testing_support::TempDir dir;
  const TinySet set = tinySet(dir);
  const std::vector<float> start = HeInit(set.shape, 4);
  auto distance = [&](double anchor) { return distanceFromStart(set, start, 3, 0.02, anchor); };
  const double free = distance(0), held = distance(10), fixed = distance(1000);
  EXPECT_GT(free, 0.1);
  EXPECT_LT(held, 0.5 * free);
  EXPECT_EQ(fixed, 0);
}

// Once the pull has had its steps, the anchor, not the rate, sets how far
// the weights stand from the start: a weight settles where the pull (rate x
// anchor x distance) meets Adam's step (about the rate). The fine-tuning's
// defaults rest on it: a higher rate moves no further, a lower anchor does.
TEST(Train, AnchorNotRateSetsTheDistanceFromTheStart) {
  testing_support::TempDir dir;
  const TinySet set = tinySet(dir);
  const std::vector<float> start = HeInit(set.shape, 4);
  auto distance = [&](double lr, double anchor) { return distanceFromStart(set, start, 12, lr, anchor); };
  struct Case {
    double lr, anchor;
  };
  const Case cases[] = {{0.003, 40}, {0.009, 40}, {0.003, 160}, {0.009, 160}};
  std::vector<double> d;
  for (const Case& c : cases) d.push_back(distance(c.lr, c.anchor));
  // Three times the rate: about the same distance at either anchor.
  EXPECT_NEAR(d[1] / d[0], 1, 0.25);
  EXPECT_NEAR(d[3] / d[2], 1, 0.25);
  // A quarter of the anchor: several times as far at either rate.
  EXPECT_GT(d[0] / d[2], 2.5);
  EXPECT_GT(d[1] / d[3], 2.5);
}

TEST(SplitSamples, SeededAndOrderKeeping) {
  std::vector<Sample> all(8);
  for (int i = 0; i < 8; i++) all[static_cast<size_t>(i)].path = std::to_string(i);
  std::vector<Sample> train_a, val_a, train_b, val_b;
  SplitSamples(all, 0.25, 3, &train_a, &val_a);
  SplitSamples(all, 0.25, 3, &train_b, &val_b);
  ASSERT_EQ(val_a.size(), 2u);
  ASSERT_EQ(train_a.size(), 6u);
  EXPECT_LT(val_a[0].path, val_a[1].path);
  EXPECT_EQ(val_a[0].path, val_b[0].path);
  EXPECT_EQ(val_a[1].path, val_b[1].path);
}

TEST(Augmented, CropsScalesClampsThenNormalises) {
  Sample s;
  s.steps = 4;
  for (int t = 0; t < 4; t++) {
    for (int j = 0; j < 63; j++) s.pixels.push_back(static_cast<uint8_t>(j == 0 ? 60 * t : 10));
  }
  // Steps 1..3 of bin 0 hold 60, 120, 180; gain 1.5 makes 90, 180, 255
  // (clamped); their median 180 leaves 0, 0, 75. Bin 1 is constant: all 0.
  std::vector<uint8_t> got = Augmented(s, 1, 3, 1.5);
  ASSERT_EQ(got.size(), 3u * 63);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[63], 0);
  EXPECT_EQ(got[126], 75);
  for (size_t i = 0; i < got.size(); i++) {
    if (i % 63 != 0) {
      EXPECT_EQ(got[i], 0) << i;
    }
  }
  // Steps 0..1 with gain 0.5: bin 0 holds 0, 30; the lower median 0 keeps them.
  got = Augmented(s, 0, 2, 0.5);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[63], 30);
}

// A shift moves the picture across bins, repeating the edge bin into the
// bins it leaves; an added background moves whole steps and adds noise, the
// same for the same seed.
TEST(Augmented, ShiftsAndAddsBackground) {
  Sample s;
  s.steps = 5;
  for (int t = 0; t < 5; t++) {
    for (int j = 0; j < 63; j++) {
      s.pixels.push_back(static_cast<uint8_t>(j == 30 && t == 2 ? 100 : j == 62 ? 40 : j == 0 ? 30 : 10));
    }
  }
  const struct {
    int64_t shift;
    int bright_bin;
  } cases[] = {{0, 30}, {1, 31}, {-2, 28}, {8, 38}};
  for (const auto& c : cases) {
    Alteration a;
    a.shift = c.shift;
    const std::vector<uint8_t> got = Augmented(s, 0, 5, 1.0, a);
    for (int j = 0; j < 63; j++) {
      EXPECT_EQ(got[2 * 63 + j], j == c.bright_bin ? 90 : 0) << c.shift << " bin " << j;
    }
  }
  // Unshifted, the background bins hold a constant; shifted, the bin left
  // at the edge repeats it, so it stays flat too after the median.
  Alteration moved;
  moved.shift = 3;
  const std::vector<uint8_t> edge = Augmented(s, 0, 5, 1.0, moved);
  for (int t = 0; t < 5; t++) EXPECT_EQ(edge[static_cast<size_t>(t * 63)], 0) << t;

  Alteration noisy;
  noisy.background = 77;
  noisy.level = 40;
  const std::vector<uint8_t> a = Augmented(s, 0, 5, 1.0, noisy);
  EXPECT_EQ(a, Augmented(s, 0, 5, 1.0, noisy));
  EXPECT_NE(a, Augmented(s, 0, 5, 1.0));
  noisy.background = 78;
  EXPECT_NE(a, Augmented(s, 0, 5, 1.0, noisy));

  // Clutter alone takes the slow path and changes the image; its seed
  // decides it.
  Alteration cluttered;
  cluttered.clutter = 5;
  const std::vector<uint8_t> c = Augmented(s, 0, 5, 1.0, cluttered);
  EXPECT_EQ(c, Augmented(s, 0, 5, 1.0, cluttered));
  EXPECT_NE(c, Augmented(s, 0, 5, 1.0));
}

TEST(ChooseThresholds, PrecisionAndRecallTargets) {
  // Positives score 0.3 .. 0.95; one negative among them at 0.7.
  const std::vector<float> p = {0.01f, 0.02f, 0.05f, 0.7f, 0.3f, 0.5f, 0.6f, 0.8f, 0.9f, 0.95f};
  const std::vector<float> y = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
  // Precision 1 holds down to 0.8; at 0.7 it drops to 3/4; at 0.6 it is 4/5.
  auto th = ChooseThresholds(p, y, 0.95, 1.0);
  EXPECT_EQ(th[1], 0.8f);
  EXPECT_EQ(th[0], 0.3f);  // all positives at or above
  th = ChooseThresholds(p, y, 0.8, 0.8);
  EXPECT_EQ(th[1], 0.3f);  // 6 of 7 at 0.3
  EXPECT_EQ(th[0], 0.3f);  // floor(0.2 x 6) = 1 miss allowed -> second lowest 0.5, then no <= yes
  th = ChooseThresholds(p, y, 1.0, 0.5);
  EXPECT_EQ(th[1], 0.8f);
  EXPECT_EQ(th[0], 0.8f);  // 3 misses allowed -> 0.8, equal to yes
  // Only the flagged positives set "no": without the faint 0.3 every other
  // one is at or above 0.5; "yes" still counts every row.
  const bool seen[] = {true, true, true, true, false, true, true, true, true, true};
  th = ChooseThresholds(p, y, 0.95, 1.0, seen);
  EXPECT_EQ(th[1], 0.8f);
  EXPECT_EQ(th[0], 0.5f);
  th = ChooseThresholds(std::vector<float>{0.2f, 0.4f}, std::vector<float>{0, 0}, 0.95, 0.98);
  EXPECT_EQ(th[0], th[1]);
  EXPECT_LT(th[1], 1.0f);
}

// A score that is no number (a diverged network's) is below every level:
// never "Yes", a positive's miss for "no"; the choice still ends and sorts.
TEST(ChooseThresholds, NaNScoresLieBelowEveryLevel) {
  const float nan = std::nanf("");
  const std::vector<float> p = {0.01f, nan, 0.7f, 0.3f, 0.5f, nan, 0.8f, 0.9f};
  const std::vector<float> y = {0, 0, 0, 1, 1, 1, 1, 1};
  const std::vector<float> as_lowest = {0.01f, -1.0f, 0.7f, 0.3f, 0.5f, -1.0f, 0.8f, 0.9f};
  for (const auto& [precision, recall] : {std::pair{0.95, 1.0}, {0.8, 0.8}, {1.0, 0.5}}) {
    EXPECT_EQ(ChooseThresholds(p, y, precision, recall), ChooseThresholds(as_lowest, y, precision, recall))
        << precision << " " << recall;
  }
}

TEST(FitOutput, MovesTheChosenLevelsOntoTheFixedOnes) {
  auto meta = nn::ParseMeta(kTemplate);
  ASSERT_TRUE(meta.has_value());
  auto shape = ShapeOf(*meta);
  ASSERT_TRUE(shape.has_value());
  std::vector<float> params = HeInit(*shape, 5);
  std::vector<uint8_t> pixels(30 * 63);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = static_cast<uint8_t>(i * 37 % 61);
  auto z = [&](const std::vector<float>& p) {
    Trace<float> tr;
    Forward<float>(*shape, p, Scaled<float>(*shape, pixels), 30, &tr);
    return static_cast<double>(tr.logits[1]);
  };
  const double before = z(params);
  // The image sits at the chosen "no" level of ST; it must land on the fixed one.
  const float no = static_cast<float>(1 / (1 + std::exp(-before)));
  const float yes = static_cast<float>(1 / (1 + std::exp(-(before + 2))));
  FitOutput(*shape, 1, {no, yes}, {0.05f, 0.6f}, &params);
  EXPECT_NEAR(z(params), logit(0.05), 1e-3);
}

}  // namespace
}  // namespace train
