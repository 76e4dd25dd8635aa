#include "cmd/roost-review/cleaned_image.h"

#include <bit>
#include <cmath>

#include "default_model/weights.h"
#include "gtest/gtest.h"
#include "synth/render.h"
#include "synth/rng.h"

namespace review {
namespace {

std::vector<uint8_t> filled(size_t count, const std::vector<std::pair<uint8_t, size_t>>& runs) {
  std::vector<uint8_t> out;
  for (auto [value, n] : runs) out.insert(out.end(), n, value);
  out.resize(count, 0);
  return out;
}

TEST(AutoContrast, FloorAtTheNinetiethPercentileAndBlackAtTheLoudEnd) {
  struct Case {
    std::vector<uint8_t> cleaned;
    int floor;
    float gain;
  };
  const Case cases[] = {
      {filled(1000, {}), 0, 31.9f},                                      // empty: 255 / 8
      {filled(1000, {{0, 900}, {4, 90}, {10, 9}, {40, 1}}), 0, 25.5f},   // 99.9 % at 10
      {filled(1000, {{2, 900}, {5, 99}, {90, 1}}), 2, 31.9f},  // white point at least floor + 8
      {filled(1000, {{6, 950}, {30, 50}}), 6, 10.6f},          // 255 / 24
      {filled(1000, {{200, 1000}}), 100, 2.55f},               // the floor stays below 101
  };
  for (const Case& c : cases) {
    const Contrast got = AutoContrast(c.cleaned);
    EXPECT_EQ(got.floor, c.floor);
    EXPECT_EQ(got.gain, c.gain);
  }
}

// The mean of each pixel's neighbours inside the image, rounded: a lone
// loud pixel spreads over its 3 x 3, corners and edges average fewer.
TEST(Smooth, MeanOverTheNeighboursInsideTheImage) {
  std::vector<uint8_t> cleaned(4 * 63, 0);
  cleaned[1 * 63 + 10] = 90;  // step 1, bin 10
  cleaned[0 * 63 + 0] = 40;   // a corner
  const std::vector<uint8_t> out = Smooth(4, cleaned);
  EXPECT_EQ(out[1 * 63 + 10], 10);   // 90 / 9
  EXPECT_EQ(out[0 * 63 + 11], 15);   // 90 / 6 on the first step
  EXPECT_EQ(out[2 * 63 + 9], 10);
  EXPECT_EQ(out[3 * 63 + 10], 0);    // out of reach
  EXPECT_EQ(out[0 * 63 + 0], 10);    // 40 / 4
  EXPECT_EQ(out[1 * 63 + 1], 4);     // 40 / 9 = 4.4
  EXPECT_EQ(out[0 * 63 + 1], 7);     // 40 / 6 = 6.7
}

// A faint call (cleaned 30 over 0) and a loud broadband burst (200): each
// column is stretched by what lies within kStretchReach of it, so the call
// goes black unless the burst is that near.
TEST(LocalStretch, ABurstSetsOnlyTheContrastNearIt) {
  struct Case {
    const char* name;
    int64_t burst_at;  // first of its 6 steps; -1 for none
    int call_grey;     // the stretched value of the call's pixels
  };
  const Case cases[] = {
      {"no burst", -1, 255},
      {"a burst far away", 10, 255},
      {"a burst just out of reach", 100 - kStretchReach - 6, 255},
      {"a burst within reach: no worse than one contrast for all", 100 - kStretchReach + 2, 38},
  };
  const int64_t steps = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> cleaned(steps * 63, 0);
    for (int64_t s = 100; s < 106; ++s) {
      for (int bin = 30; bin < 33; ++bin) cleaned[s * 63 + bin] = 30;
    }
    for (int64_t s = c.burst_at; c.burst_at >= 0 && s < c.burst_at + 6; ++s) {
      for (int bin = 0; bin < 63; ++bin) cleaned[s * 63 + bin] = 200;
    }
    const std::vector<uint8_t> stretched = LocalStretch(steps, cleaned);
    EXPECT_EQ(stretched[102 * 63 + 31], c.call_grey);
    EXPECT_EQ(stretched[102 * 63 + 10], 0);  // the background beside it stays white
    if (c.burst_at >= 0) EXPECT_GE(stretched[(c.burst_at + 2) * 63 + 5], 250);  // the burst black
  }
  // Under one contrast for the whole image the burst made the call pale.
  std::vector<uint8_t> cleaned(steps * 63, 0);
  for (int64_t s = 100; s < 106; ++s) cleaned[s * 63 + 31] = 30;
  for (int64_t s = 10; s < 16; ++s) {
    for (int bin = 0; bin < 63; ++bin) cleaned[s * 63 + bin] = 200;
  }
  const Contrast whole = AutoContrast(cleaned);
  EXPECT_LT(whole.gain * (30 - whole.floor), 60);
  EXPECT_EQ(LocalStretch(steps, cleaned)[102 * 63 + 31], 255);
  EXPECT_EQ(LocalStretch(0, {}).size(), 0u);
  // Nor, in an image long enough for most steps to be far from both, does
  // it set the smoothed view's one contrast, as it would the whole image's.
  const int64_t longer = 400;
  std::vector<uint8_t> quiet(longer * 63, 0);
  for (int64_t s = 200; s < 206; ++s) quiet[s * 63 + 31] = 30;
  std::vector<uint8_t> loud = quiet;
  for (int64_t s = 10; s < 16; ++s) {
    for (int bin = 0; bin < 63; ++bin) loud[s * 63 + bin] = 200;
  }
  const Contrast with = SmoothedContrast(longer, LocalStretch(longer, loud));
  const Contrast without = SmoothedContrast(longer, LocalStretch(longer, quiet));
  EXPECT_EQ(with.floor, without.floor);
  EXPECT_EQ(with.gain, without.gain);
  EXPECT_GT(AutoContrast(Smooth(longer, LocalStretch(longer, quiet))).gain,
            AutoContrast(Smooth(longer, LocalStretch(longer, loud))).gain);
}

TEST(BinRows, TopRowIsBinZeroAndTimeRunsRight) {
  std::vector<uint8_t> cleaned(3 * 63);
  for (int s = 0; s < 3; ++s) {
    for (int bin = 0; bin < 63; ++bin) cleaned[s * 63 + bin] = static_cast<uint8_t>(s * 63 + bin);
  }
  const std::vector<uint8_t> rows = BinRows(3, cleaned);
  for (int bin = 0; bin < 63; ++bin) {
    for (int s = 0; s < 3; ++s) EXPECT_EQ(rows[bin * 3 + s], s * 63 + bin);
  }
}

// One LT call at a known time in an otherwise quiet image.
std::vector<uint8_t> oneCall(int64_t steps, double start_ms) {
  synth::Canvas canvas(steps);
  for (int bin = 0; bin < synth::kBins; ++bin) {
    canvas.sigma(bin) = 3;
    for (int64_t s = 0; s < steps; ++s) canvas.level(s, bin) = 40;
  }
  synth::Stroke call;
  call.start = start_ms;
  call.count = 2;
  call.segments[0] = {1.5, 60, 40, 2.0, 0.5, 0.9};
  call.segments[1] = {5.5, 40, 39, 1.0, 1.0, 0.8};
  call.amplitude = 60;
  call.samples_per_ms = 24;
  canvas.Draw(call);
  synth::Rng rng(7);
  return canvas.Finish(rng);
}

nn::Model defaultModel() {
  auto model = nn::Load(default_model::Weights());
  EXPECT_TRUE(model) << model.error().message;
  return std::move(*model);
}

// The probabilities are Forward's, bit for bit; every hidden unit's share
// is counted once, so all positions together give the logit back; the
// strongest LT evidence lies on the call.
TEST(FindEvidence, ExactProbabilitiesAndMarksOnTheCall) {
  const nn::Model model = defaultModel();
  for (double start : {30.0, 200.0, 390.0}) {
    SCOPED_TRACE(start);
    const int64_t steps = 420;
    const std::vector<uint8_t> pixels = oneCall(steps, start);
    auto evidence = FindEvidence(model, pixels, steps, 1000);
    ASSERT_TRUE(evidence) << evidence.error().message;
    auto p = model.Forward(pixels, steps);
    ASSERT_TRUE(p);
    ASSERT_EQ(evidence->p.size(), p->size());
    for (size_t i = 0; i < p->size(); ++i) {
      EXPECT_EQ(std::bit_cast<uint32_t>(evidence->p[i]), std::bit_cast<uint32_t>((*p)[i]));
    }
    EXPECT_EQ(evidence->span, model.MinSteps());
    const std::vector<EvidenceMark>& lt = evidence->marks[0];
    ASSERT_FALSE(lt.empty());
    const int64_t first = lt[0].position * evidence->span;
    EXPECT_GE(first, start - 12);
    EXPECT_LE(first, start + 7 + 12);
    for (size_t k = 1; k < lt.size(); ++k) EXPECT_GE(lt[k - 1].contribution, lt[k].contribution);
    EXPECT_GT(lt.back().contribution, 0);
    // The zoom's band holds the call's 39-42 kHz tail (bins 42-43) and not
    // the whole height of the image.
    FindBands(Smooth(steps, pixels), steps, &*evidence);
    EXPECT_LE(evidence->marks[0][0].low_bin, 42);
    EXPECT_GE(evidence->marks[0][0].high_bin, 43);
    EXPECT_LT(evidence->marks[0][0].high_bin - evidence->marks[0][0].low_bin, 25);
  }
}

TEST(FindEvidence, KeepsTheStrongestAndRefusesWhatForwardRefuses) {
  const nn::Model model = defaultModel();
  const std::vector<uint8_t> pixels = oneCall(200, 100);
  auto few = FindEvidence(model, pixels, 200, 2);
  auto all = FindEvidence(model, pixels, 200, 1000);
  ASSERT_TRUE(few && all);
  for (size_t i = 0; i < few->marks.size(); ++i) {
    ASSERT_LE(few->marks[i].size(), 2u);
    for (size_t k = 0; k < few->marks[i].size(); ++k) {
      EXPECT_EQ(few->marks[i][k].position, all->marks[i][k].position);
    }
  }
  auto short_image = FindEvidence(model, std::vector<uint8_t>(63 * 2), 2, 5);
  ASSERT_FALSE(short_image);
  EXPECT_EQ(short_image.error().message, model.Forward(std::vector<uint8_t>(63 * 2), 2).error().message);
}

}  // namespace
}  // namespace review
