#include "synth/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "synth/bmp_writer.h"
#include "synth/render.h"
#include "ex7/image.h"

namespace synth {
namespace {

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

// World 2 without the detector's effects, whose compression and outliers
// move an image's brightest pixel.
FamilySet detectorEffects() {
  return *ParseFamilies("gain-step,clipping,compression,heavy-tail,column-noise,background-shape");
}

Options only(std::string_view mix, double min_db = 0, double max_db = 30, int world = 2) {
  Options o;
  o.world = world;
  if (world == 2) o.without = detectorEffects();
  o.mix = *ParseMix(mix);
  o.min_snr_db = min_db;
  o.max_snr_db = max_db;
  return o;
}

bool onlySource(const Sample& s, Source source) {
  return std::all_of(s.events.begin(), s.events.end(), [&](const Event& e) { return e.source == source; });
}

TEST(Generate, SameSeedAndIndexSameImage) {
  const Options o;
  for (uint64_t index : {0ull, 1ull, 12345ull}) {
    const Sample a = Generate(42, index, o), b = Generate(42, index, o);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.layout, b.layout);
    EXPECT_EQ(a.category, b.category);
    EXPECT_EQ(a.snr_db, b.snr_db);
    EXPECT_EQ(EncodeEx7(a.steps, a.pixels, a.layout, a.noise_seed),
              EncodeEx7(b.steps, b.pixels, b.layout, b.noise_seed));
  }
  EXPECT_NE(Generate(42, 0, o).pixels, Generate(42, 1, o).pixels);
  EXPECT_NE(Generate(42, 0, o).pixels, Generate(43, 0, o).pixels);
}

// The images must not depend on the platform or standard library: these
// fingerprints change only when the generator is changed on purpose (and
// then the default model should be retrained).
TEST(Generate, FingerprintsAreFixed) {
  const struct {
    int world;
    uint64_t seed, index, hash;
    int64_t steps;
  } cases[] = {
      // World 1 is kept image for image, for comparison with earlier models.
      {1, 1, 0, 0xBA3C9DD7F83105A4ull, 474},
      {1, 1, 1, 0xA6BC2B7595F31FFEull, 316},
      {1, 2024, 77, 0xF2836661F746084Dull, 49},
      {1, 2024, 14, 0x2D16E45E57B28B21ull, 245},  // rain specks
      {2, 1, 0, 0xCF766F215BECDD7Aull, 474},
      {2, 2024, 18, 0xFD67CDFF1D53A3C3ull, 232},  // both species, rain as it falls
      {2, 2024, 16, 0xF21A46E4B654F54Bull, 400},  // rustle
      {2, 2024, 28, 0x54B0A857D4228E57ull, 264},  // crackle, low noise, a pulsed tone
      // World 3 is world 2 with the effects of level.
      {3, 1, 0, 0xB5EBCC7D59388CDAull, 474},
      {3, 2024, 18, 0x7F89BD6BA08E63CFull, 232},
      {3, 2024, 10, 0xF35B43CC92950CF8ull, 616},  // a loud LT pass
  };
  for (const auto& c : cases) {
    Options o;
    o.world = c.world;
    const Sample s = Generate(c.seed, c.index, o);
    EXPECT_EQ(s.steps, c.steps) << c.world << ": " << c.seed << "/" << c.index;
    EXPECT_EQ(fnv1a(s.pixels), c.hash) << c.world << ": " << c.seed << "/" << c.index << ": 0x" << std::hex
                                        << std::uppercase << fnv1a(s.pixels);
  }
}

TEST(Generate, DecodesToTheSamePixels) {
  const Options o;
  int layouts[2] = {0, 0};
  for (uint64_t i = 0; i < 300; ++i) {
    const Sample s = Generate(7, i, o);
    ASSERT_GE(s.steps, 20);
    ASSERT_LE(s.steps, 1000);
    ASSERT_EQ(s.pixels.size(), static_cast<std::size_t>(s.steps * 63));
    const std::string file = EncodeEx7(s.steps, s.pixels, s.layout, s.noise_seed);
    const auto image = ex7::Decode(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    ASSERT_TRUE(image.has_value()) << image.error().message;
    ASSERT_EQ(image->layout, s.layout) << i;
    ASSERT_EQ(image->steps, s.steps) << i;
    ASSERT_EQ(image->pixels, s.pixels) << i;
    ++layouts[s.layout == "w64"];
  }
  EXPECT_GT(layouts[0], 100);
  EXPECT_GT(layouts[1], 100);
}

TEST(Generate, LengthsAreMostlyHundredToFourHundred) {
  const Options o;
  int short_ = 0, middle = 0, long_ = 0;
  for (uint64_t i = 0; i < 2000; ++i) {
    const int64_t steps = Generate(11, i, o).steps;
    (steps < 100 ? short_ : steps <= 400 ? middle : long_) += 1;
  }
  EXPECT_GT(middle, 1200);
  EXPECT_GT(short_, 150);
  EXPECT_GT(long_, 150);
}

TEST(Generate, FollowsTheMix) {
  const Options o;
  std::map<Category, int> counts;
  const int n = 4000;
  for (uint64_t i = 0; i < n; ++i) counts[Generate(3, i, o).category] += 1;
  double total = 0;
  for (double w : kDefaultMix) total += w;
  for (std::size_t k = 0; k < kCategories; ++k) {
    const double share = counts[static_cast<Category>(k)] / static_cast<double>(n);
    EXPECT_NEAR(share, kDefaultMix[k] / total, 0.025) << CategoryName(static_cast<Category>(k));
  }

  const Options two = only("ST=1,Non-bat=3");
  std::map<Category, int> some;
  for (uint64_t i = 0; i < 400; ++i) some[Generate(3, i, two).category] += 1;
  EXPECT_EQ(some.size(), 2u);
  EXPECT_GT(some[Category::kNonBat], some[Category::kST] * 2);
}

TEST(ParseMix, ReadsWeightsAndRefusesNonsense) {
  auto mix = ParseMix("LT=2,ST=2,Both=1,Bat=2,Non-bat=3");
  ASSERT_TRUE(mix.has_value());
  EXPECT_EQ(*mix, kDefaultMix);
  mix = ParseMix("Bat=0.5");
  ASSERT_TRUE(mix.has_value());
  EXPECT_EQ(*mix, (Mix{0, 0, 0, 0.5, 0}));

  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {"", "mix: no category has a positive weight"},
      {"LT=0", "mix: no category has a positive weight"},
      {"lt=1", "mix: unknown category \"lt\", want LT, ST, Both, Bat or Non-bat"},
      {"LT", "mix: want CATEGORY=WEIGHT, got \"LT\""},
      {"LT=-1", "mix: bad weight \"-1\" for LT"},
      {"LT=1x", "mix: bad weight \"1x\" for LT"},
      {"LT=nan", "mix: bad weight \"nan\" for LT"},
      {"LT=1,", "mix: want CATEGORY=WEIGHT, got \"\""},
  };
  for (const auto& c : bad) {
    const auto r = ParseMix(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().message, c.message);
  }
}

// Every call lies where its world says it does.
TEST(Generate, CallsStayInTheirBands) {
  const struct {
    int world;
    std::string_view kind;
    double low, high, longest;
  } bands[] = {
      {1, "lt-call", 34, 69, 10.01},   {1, "st-call", 15, 57, 3.01},   {1, "fm-low", 15, 28, 26},
      {1, "fm-high", 43, 118, 6},      {1, "cf-high", 80, 115, 50},
      {2, "lt-call", 30, 76, 12.01},   {2, "st-call", 14, 64, 4.51},   {2, "fm-low", 13.5, 30, 30},
      {2, "fm-high", 40, 124, 7},      {2, "cf-high", 71, 119, 61},    {2, "fm-steep", 23, 126, 4.7},
      {2, "qcf-mid", 43.5, 75, 16.2},  {2, "fm-mid", 25, 84, 8.1},
  };
  for (int world : {1, 2}) {
    std::map<std::string_view, int> seen;
    Options o;
    o.world = world;
    for (uint64_t i = 0; i < 800; ++i) {
      for (const Event& e : Generate(5, i, o).events) {
        bool known = e.source == Source::kNoise;
        for (const auto& b : bands) {
          if (b.world != world || e.kind != b.kind) continue;
          known = true;
          ++seen[e.kind];
          EXPECT_GE(e.low_khz, b.low) << world << " " << e.kind;
          EXPECT_LE(e.high_khz, b.high) << world << " " << e.kind;
          EXPECT_LE(e.end_ms - e.start_ms, b.longest) << world << " " << e.kind;
        }
        EXPECT_TRUE(known) << world << " " << e.kind;
      }
    }
    for (const auto& b : bands) {
      if (b.world == world) {
        EXPECT_GT(seen[b.kind], 10) << world << " " << b.kind;
      }
    }
  }
}

// Bin j is (63 - j) x 2 kHz: after background removal, the brightest pixel
// of a loud LT call is in its 38-42 kHz tail (give or take a bin) and that of an ST call lies
// low in its sweep, near 27 kHz.
TEST(Generate, LoudCallsPeakAtTheirFrequencies) {
  const struct {
    int world;
    const char* mix;
    Source source;
    double low_khz, high_khz;
  } cases[] = {
      {1, "LT=1", Source::kLT, 34, 46},
      {1, "ST=1", Source::kST, 19, 37},
      {2, "LT=1", Source::kLT, 32, 46},
      {2, "ST=1", Source::kST, 17, 39},
  };
  for (const auto& c : cases) {
    int checked = 0;
    for (uint64_t i = 0; checked < 40 && i < 400; ++i) {
      const Sample s = Generate(9, i, only(c.mix, 25, 30, c.world));
      if (!onlySource(s, c.source) || s.snr_db < 22) continue;
      const std::vector<uint8_t> norm = ex7::Normalise(s.steps, s.pixels);
      const auto best = std::max_element(norm.begin(), norm.end()) - norm.begin();
      const double khz = (63 - best % 63) * 2.0;
      EXPECT_GE(khz, c.low_khz) << c.world << " " << c.mix << " sample " << i;
      EXPECT_LE(khz, c.high_khz) << c.world << " " << c.mix << " sample " << i;
      ++checked;
    }
    EXPECT_GE(checked, 20) << c.mix;
  }
}

// The recorded SNR says how far the call stands out once the background is
// removed: a clear call's pixels beat everything outside the calls; a faint
// one's are lost in the noise.
TEST(Generate, SnrMeasuresWhatShows) {
  auto stand_out = [](const Sample& s) {
    const std::vector<uint8_t> norm = ex7::Normalise(s.steps, s.pixels);
    std::vector<bool> inside(norm.size(), false);
    for (const Event& e : s.events) {
      const int64_t from = std::max<int64_t>(0, static_cast<int64_t>(std::floor(e.start_ms)) - 1);
      const int64_t to = std::min<int64_t>(s.steps - 1, static_cast<int64_t>(std::ceil(e.end_ms)) + 1);
      for (int64_t t = from; t <= to; ++t)
        for (int b = 0; b < 63; ++b) inside[t * 63 + b] = true;  // harmonics too
    }
    int call_max = 0, rest_max = 0;
    for (std::size_t i = 0; i < norm.size(); ++i)
      (inside[i] ? call_max : rest_max) = std::max<int>(inside[i] ? call_max : rest_max, norm[i]);
    return call_max - rest_max;
  };
  int loud = 0, faint = 0, faint_hidden = 0;
  for (uint64_t i = 0; i < 500; ++i) {
    const Sample s = Generate(21, i, only("LT=1,ST=1,Bat=1", 0, 30));
    if (!std::all_of(s.events.begin(), s.events.end(), [](const Event& e) { return e.source != Source::kNoise; }))
      continue;
    if (s.snr_db >= 20) {
      EXPECT_GT(stand_out(s), 0) << "sample " << i << " snr " << s.snr_db;
      ++loud;
    } else if (s.snr_db < 4) {
      faint_hidden += stand_out(s) <= 0;
      ++faint;
    }
  }
  EXPECT_GT(loud, 30);
  EXPECT_GT(faint, 10);
  EXPECT_GT(faint_hidden * 2, faint);
}

TEST(Generate, ImageSnrIsItsTargetsSnr) {
  for (uint64_t i = 0; i < 300; ++i) {
    const Sample s = Generate(8, i, Options());
    double lt = -1e9, st = -1e9, bat = -1e9, noise = -1e9;
    for (const Event& e : s.events) {
      if (!e.visible) continue;
      double& slot = e.source == Source::kLT ? lt : e.source == Source::kST ? st
                     : e.source == Source::kOtherBat ? bat : noise;
      slot = std::max(slot, e.snr_db);
    }
    switch (s.category) {
      case Category::kLT: EXPECT_EQ(s.snr_db, lt); EXPECT_EQ(st, -1e9); break;
      case Category::kST: EXPECT_EQ(s.snr_db, st); EXPECT_EQ(lt, -1e9); break;
      case Category::kBoth: EXPECT_EQ(s.snr_db, std::min(lt, st)); break;
      case Category::kBat: EXPECT_EQ(s.snr_db, bat); EXPECT_EQ(std::max(lt, st), -1e9); break;
      case Category::kNonBat:
        EXPECT_EQ(std::max({lt, st, bat}), -1e9);
        EXPECT_EQ(s.snr_db, noise == -1e9 ? 0.0 : noise);
        break;
    }
  }
}

TEST(Generate, StepLimitsAreKept) {
  for (int64_t steps : {1, 2, 20, 63, 64, 1000}) {
    Options o;
    o.min_steps = o.max_steps = steps;
    for (uint64_t i = 0; i < 20; ++i) {
      const Sample s = Generate(1, i, o);
      // 63 steps in "h64" would be a 64 x 64 bitmap, which reads as "w64".
      EXPECT_EQ(s.steps, s.layout == "h64" && steps == 63 ? 64 : steps);
    }
  }
}

TEST(Generate, ConfusableImagesHaveRainAndShortLengths) {
  Options o;
  o.confusable = 1;
  int short_ones = 0;
  for (uint64_t i = 0; i < 200; ++i) {
    const Sample s = Generate(3, i, o);
    short_ones += s.steps < 100;
    int rain = 0;
    std::map<std::string_view, int> noises;  // each click is an event of its own
    for (const Event& e : s.events) {
      rain += e.kind == "rain";
      if (e.source == Source::kNoise) ++noises[e.kind];
    }
    EXPECT_EQ(rain, 1) << i;
    if (s.category == Category::kNonBat) {
      EXPECT_LE(noises.size(), 2u) << i;
    }
  }
  EXPECT_GT(short_ones, 70);
  EXPECT_LT(short_ones, 150);
  // Off (the default), and a share only draws what it asks for.
  Options none;
  none.confusable = 0;
  for (uint64_t i = 0; i < 20; ++i)
    EXPECT_EQ(Generate(4, i, none).pixels, Generate(4, i, Options()).pixels);
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

// What -without leaves out is never drawn, and -only keeps its group to the
// families named: for every noise and other bat of world 2.
TEST(Generate, FamiliesLeftOutAndKept) {
  for (int i = 0; i < kFamilies; ++i) {
    const Family family = static_cast<Family>(i);
    if (GroupOf(family) == FamilyGroup::kDetector) continue;
    const std::string name(FamilyName(family));
    const bool noise = GroupOf(family) == FamilyGroup::kNoise;
    Options without, kept;
    without.without.Add(family);
    kept.only.Add(family);
    kept.mix = *ParseMix(noise ? "Non-bat=1" : "Bat=1");
    int drawn = 0;
    for (uint64_t k = 0; k < 60; ++k) {
      for (const Event& e : Generate(31, k, without).events) EXPECT_NE(e.kind, name);
      for (const Event& e : Generate(31, k, kept).events) {
        if ((e.source == Source::kNoise) != noise) continue;
        EXPECT_EQ(e.kind, name);
        ++drawn;
      }
    }
    EXPECT_GT(drawn, 20) << name;
  }
  Options none;
  none.world = 1;
  none.without = *ParseFamilies("fm-low,fm-high,cf-high");
  EXPECT_EQ(CheckOptions(none).error().message,
            "families: no other bat is left to draw \"Bat\" images");
  none.world = 2;  // world 2 has other bats still
  EXPECT_TRUE(CheckOptions(none).has_value());
  none.mix = *ParseMix("Non-bat=1");
  none.world = 1;
  EXPECT_TRUE(CheckOptions(none).has_value());
  none.world = 4;
  EXPECT_EQ(CheckOptions(none).error().message, "world: want 1, 2 or 3");

  // Target images with every other bat left out hold none beside them.
  Options targets = only("LT=1,ST=1,Both=1");
  targets.without = *ParseFamilies("fm-low,fm-high,cf-high,fm-steep,qcf-mid,fm-mid");
  for (uint64_t i = 0; i < 300; ++i)
    for (const Event& e : Generate(4, i, targets).events) EXPECT_NE(e.source, Source::kOtherBat) << i;
}

// The share of an image's pixels that stand well out once the background is
// removed.
double covered(const Sample& s) {
  const std::vector<uint8_t> norm = ex7::Normalise(s.steps, s.pixels);
  int64_t bright = 0;
  for (uint8_t v : norm) bright += v >= 40;
  return static_cast<double>(bright) / static_cast<double>(norm.size());
}

// World 1's rain is a few scattered specks; in world 2 rain falls where it
// will, up to a tenth of the image.
TEST(Generate, RainFallsAsItWill) {
  double most[3] = {0, 0, 0};
  for (int world : {1, 2}) {
    Options o = only("Non-bat=1", 25, 30, world);
    o.only = *ParseFamilies("rain");
    for (uint64_t i = 0; i < 150; ++i) {
      const Sample s = Generate(17, i, o);
      if (s.events.empty()) continue;
      most[world] = std::max(most[world], covered(s));
    }
  }
  EXPECT_LT(most[1], 0.04);
  EXPECT_GT(most[2], 0.06);
  EXPECT_LT(most[2], 0.2);
}

// In world 2 about half the "Both" images have ST calls at the moments of
// the LT calls; in world 1 they come at their own.
TEST(Generate, BothSpeciesCallTogether) {
  for (int world : {1, 2}) {
    int together = 0, images = 0;
    for (uint64_t i = 0; i < 300; ++i) {
      const Sample s = Generate(23, i, only("Both=1", 20, 30, world));
      std::vector<double> lt, st;
      for (const Event& e : s.events) {
        if (e.source == Source::kLT) lt.push_back(e.start_ms);
        if (e.source == Source::kST) st.push_back(e.start_ms);
      }
      if (lt.size() < 3 || st.size() < 3) continue;
      int near = 0;
      for (double t : st)
        near += std::any_of(lt.begin(), lt.end(), [&](double u) { return t >= u - 3 && t <= u + 8; });
      ++images;
      together += near * 10 >= static_cast<int>(st.size()) * 9;
    }
    ASSERT_GT(images, 60) << world;
    if (world == 1) {
      EXPECT_LT(together * 10, images) << together << " of " << images;
    } else {
      EXPECT_GT(together * 10, images * 3) << together << " of " << images;
    }
  }
}

// The detector's effects: clipping holds every pixel below its level; a
// world without effects keeps the full range.
TEST(Generate, ClippingCapsEveryImage) {
  Options clipped = only("LT=1,ST=1,Non-bat=1", 25, 30);
  clipped.without = FamilySet();
  clipped.only = *ParseFamilies("clipping");
  int loud = 0;
  for (uint64_t i = 0; i < 60; ++i) {
    const Sample s = Generate(19, i, clipped);
    EXPECT_LE(*std::max_element(s.pixels.begin(), s.pixels.end()), 200) << i;
    const Sample free = Generate(19, i, only("LT=1,ST=1,Non-bat=1", 25, 30));
    loud += *std::max_element(free.pixels.begin(), free.pixels.end()) > 200;
  }
  EXPECT_GT(loud, 5);
}

}  // namespace
}  // namespace synth
