#include "synth/loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "synth/dataset.h"
#include "synth/synth.h"

namespace synth {
namespace {

Options ladder(int world, double level) {
  Options o;
  o.world = world;
  o.mix = *ParseMix("LT=1,ST=1,Both=1");
  o = *LadderScenes(o);
  o.level = level;
  return o;
}

// The steps an event's drawing may touch, echo and smear included.
std::vector<bool> eventSteps(const Sample& s) {
  std::vector<bool> near(s.steps, false);
  for (const Event& e : s.events) {
    const auto from = std::max<int64_t>(0, static_cast<int64_t>(std::floor(e.start_ms)) - 4);
    const auto to = std::min<int64_t>(s.steps - 1, static_cast<int64_t>(std::ceil(e.end_ms)) + 10);
    for (int64_t t = from; t <= to; ++t) near[t] = true;
  }
  return near;
}

// A ladder's levels change the calls and nothing else: the same events at
// the same moments, the same pixels away from them, and an SNR that does
// not fall as the level rises.
TEST(Ladder, OneSceneAtEveryLevel) {
  for (int world : {2, 3}) {
    for (uint64_t scene = 0; scene < 30; ++scene) {
      SCOPED_TRACE(testing::Message() << "world " << world << " scene " << scene);
      const Sample low = Generate(5, scene, ladder(world, 10));
      double last_snr = low.snr_db;
      for (double level : {30.0, 50.0}) {
        const Sample s = Generate(5, scene, ladder(world, level));
        ASSERT_EQ(s.steps, low.steps);
        EXPECT_EQ(s.layout, low.layout);
        EXPECT_EQ(s.category, low.category);
        EXPECT_NE(s.category, Category::kBat);
        EXPECT_NE(s.category, Category::kNonBat);
        ASSERT_EQ(s.events.size(), low.events.size());
        for (std::size_t k = 0; k < s.events.size(); ++k) {
          EXPECT_EQ(s.events[k].kind, low.events[k].kind);
          EXPECT_EQ(s.events[k].start_ms, low.events[k].start_ms);
          EXPECT_NE(s.events[k].source, Source::kNoise);
          EXPECT_NE(s.events[k].source, Source::kOtherBat);
        }
        const std::vector<bool> near = eventSteps(s);
        int64_t changed_away = 0;
        for (int64_t t = 0; t < s.steps; ++t)
          for (int b = 0; b < 63; ++b) changed_away += !near[t] && s.pixels[t * 63 + b] != low.pixels[t * 63 + b];
        EXPECT_EQ(changed_away, 0);
        EXPECT_GE(s.snr_db, last_snr - 0.05);
        last_snr = s.snr_db;
      }
    }
  }
}

struct Looks {
  double saturated_share = 0;  // of scenes with a pixel at 255
  double far_excess = 0;       // raw level 20+ bins from any call, at the calls' moments, over elsewhere
  double harmonic_share = 0;   // of LT scenes dark (200+) at twice the tail's frequency
};

Looks looksOf(int world, double level) {
  Looks looks;
  int scenes = 0, lt_scenes = 0;
  for (uint64_t scene = 0; scene < 60; ++scene) {
    const Sample s = Generate(8, scene, ladder(world, level));
    ++scenes;
    looks.saturated_share += *std::max_element(s.pixels.begin(), s.pixels.end()) == 255;
    // Bins within 20 of a call's band, and the steps of the calls.
    std::vector<bool> near_bin(63, false);
    double tail_khz = 0;
    for (const Event& e : s.events) {
      for (int b = 0; b < 63; ++b) {
        const double khz = (63 - b) * 2.0;
        if (khz > e.low_khz - 40 && khz < e.high_khz + 40) near_bin[b] = true;
      }
      if (e.kind == "lt-call") tail_khz = e.low_khz;
    }
    const std::vector<bool> near = eventSteps(s);
    double at_calls = 0, elsewhere = 0;
    int64_t n_calls = 0, n_else = 0;
    for (int64_t t = 0; t < s.steps; ++t)
      for (int b = 0; b < 63; ++b) {
        if (near_bin[b]) continue;
        (near[t] ? at_calls : elsewhere) += s.pixels[t * 63 + b];
        ++(near[t] ? n_calls : n_else);
      }
    if (n_calls > 0 && n_else > 0) looks.far_excess += at_calls / n_calls - elsewhere / n_else;
    if (s.category == Category::kLT) {
      ++lt_scenes;
      const int bin = static_cast<int>(std::lround(63 - tail_khz));  // 2f's bin: 63 - 2f / 2
      bool dark = false;
      for (int64_t t = 0; t < s.steps; ++t)
        for (int b = std::max(0, bin - 1); b <= std::min(62, bin + 1); ++b) dark = dark || s.pixels[t * 63 + b] >= 200;
      looks.harmonic_share += dark;
    }
  }
  looks.saturated_share /= scenes;
  looks.far_excess /= scenes;
  looks.harmonic_share /= std::max(lt_scenes, 1);
  return looks;
}

// World 3's loud calls saturate, smear over the column and gain harmonics,
// more as they get louder; world 2 draws a loud call as a quiet one scaled
// up to its ceiling.
TEST(Loudness, EffectsGrowWithLevel) {
  const struct {
    int world;
    double level;
    double min_saturated, max_saturated;
    double min_far, max_far;
    double min_harmonic, max_harmonic;
  } cases[] = {
      {3, 15, 0.0, 0.1, -0.5, 0.5, 0.0, 0.1},
      {3, 40, 0.5, 1.0, 0.05, 3.0, 0.0, 0.6},
      {3, 60, 0.9, 1.0, 4.0, 40.0, 0.8, 1.0},
      {2, 60, 0.0, 1.0, -0.5, 0.5, 0.0, 0.1},
  };
  for (const auto& c : cases) {
    const Looks looks = looksOf(c.world, c.level);
    SCOPED_TRACE(testing::Message() << "world " << c.world << " at " << c.level << " dB: saturated "
                                    << looks.saturated_share << ", far excess " << looks.far_excess
                                    << ", LT harmonic " << looks.harmonic_share);
    EXPECT_GE(looks.saturated_share, c.min_saturated);
    EXPECT_LE(looks.saturated_share, c.max_saturated);
    EXPECT_GE(looks.far_excess, c.min_far);
    EXPECT_LE(looks.far_excess, c.max_far);
    EXPECT_GE(looks.harmonic_share, c.min_harmonic);
    EXPECT_LE(looks.harmonic_share, c.max_harmonic);
  }
}

TEST(Loudness, QuietCallsKeepTheirShape) {
  Stroke quiet, loud;
  quiet.width = loud.width = 0.7;
  ApplyLoudness(Loudness(), 20, quiet);
  ApplyLoudness(Loudness(), 60, loud);
  EXPECT_EQ(quiet.width, 0.7);
  EXPECT_EQ(quiet.harmonic, 0);
  EXPECT_EQ(quiet.third, 0);
  EXPECT_GT(loud.width, 0.7);
  EXPECT_GT(loud.harmonic, loud.third);
  EXPECT_GT(loud.third, 0);
  EXPECT_EQ(loud.leak, quiet.leak);  // relative to the call, so its floor rises with it
}

TEST(Ladder, ScenesHoldTargetsOnly) {
  Options o;
  EXPECT_FALSE(LadderScenes(o).has_value());
  o.mix = *ParseMix("LT=1,Bat=1");
  const auto refused = LadderScenes(o);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "ladder: a scene holds LT, ST or Both calls, not \"Bat\"");
  o.mix = *ParseMix("ST=1");
  o.confusable = 0.5;
  const auto scenes = LadderScenes(o);
  ASSERT_TRUE(scenes.has_value());
  EXPECT_EQ(scenes->confusable, 0);
  for (uint64_t i = 0; i < 50; ++i)
    for (const Event& e : Generate(3, i, *scenes).events) EXPECT_EQ(e.source, Source::kST) << i;
}

}  // namespace
}  // namespace synth
