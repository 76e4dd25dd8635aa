/*
 * Turns a seed, an index and options into one labelled image. Generate runs a single random stream
 * through category, length, layout, background, effects and content, then has the canvas turn the
 * result into pixels. Since each step draws from that same stream, adding, removing or reordering
 * a draw changes the image from there on. The text of a mix and the choice of world and families
 * are checked by separate functions that draw nothing.
 */
#include "synth/synth.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "results/category.h"
#include "synth/background.h"
#include "synth/compose.h"
#include "synth/effects.h"
#include "synth/fmath.h"
#include "synth/render.h"
#include "synth/rng.h"

namespace synth {

namespace {

// The labels file's categories are roost's decided categories, in their order.
static_assert(kCategories == results::kLabelCategories.size());
// Indexed by the value of Category and by position in Mix, so both must keep the order of roost's
// list; the assertion above compares only the counts.
const std::array<std::string_view, kCategories> kNames = [] {
  std::array<std::string_view, kCategories> names;
  for (std::size_t i = 0; i < kCategories; ++i) names[i] = results::Text(results::kLabelCategories[i]);
  return names;
}();

// Walks the weights, taking each off a point drawn in [0, total). With the default mix, a draw of
// 0.45 gives 4.5, which leaves 2.5 after LT and 0.5 after ST, so Both (weight 1) is chosen.
Category pickCategory(Rng& rng, const Mix& mix) {
  double total = 0;
  for (double weight : mix) total += weight;
  double left = rng.Uniform() * total;
  std::size_t last = 0;
  for (std::size_t i = 0; i < kCategories; ++i) {
    if (mix[i] <= 0) continue;
    last = i;
    if (left < mix[i]) return static_cast<Category>(i);
    left -= mix[i];
  }
  // Reached only if rounding leaves a remainder past the last weight; `last` then still names a
  // category with a positive weight.
  return static_cast<Category>(last);
}

// Mostly 100-400 steps, some short ones and some long ones.
int64_t pickSteps(Rng& rng, const Options& options) {
  const double draw = rng.Uniform();
  int64_t steps = draw < 0.15 ? rng.Int(20, 99) : draw < 0.85 ? rng.Int(100, 400) : rng.Int(401, 1000);
  // The second draw is made only when the first length falls outside the limits, so narrowing them
  // also shifts the later draws of the images affected.
  if (steps < options.min_steps || steps > options.max_steps)
    steps = rng.Int(options.min_steps, std::max(options.min_steps, options.max_steps));
  return steps;
}

// Gives -1e9 when no event of the source is visible, which imageSnr turns into 0 dB.
double bestOf(const std::vector<Event>& events, Source source) {
  double best = -1e9;
  for (const Event& event : events)
    if (event.source == source && event.visible) best = std::max(best, event.snr_db);
  return best;
}

double imageSnr(const std::vector<Event>& events, Category category) {
  double snr = -1e9;
  switch (category) {
    case Category::kLT: snr = bestOf(events, Source::kLT); break;
    case Category::kST: snr = bestOf(events, Source::kST); break;
    // The minimum lets one species with nothing visible bring the whole image to 0 dB.
    case Category::kBoth: snr = std::min(bestOf(events, Source::kLT), bestOf(events, Source::kST)); break;
    case Category::kBat: snr = bestOf(events, Source::kOtherBat); break;
    case Category::kNonBat: snr = bestOf(events, Source::kNoise); break;
  }
  return snr < -1e8 ? 0.0 : snr;
}

}  // namespace

std::string_view CategoryName(Category category) {
  return kNames[static_cast<std::size_t>(category)];
}

base::Result<Mix> ParseMix(std::string_view text) {
  Mix mix = {};
  double total = 0;
  if (text.empty()) return base::Fail("mix: no category has a positive weight");
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos)
      return base::Fail("mix: want CATEGORY=WEIGHT, got \"" + std::string(item) + "\"");
    const std::string_view name = item.substr(0, eq), value = item.substr(eq + 1);
    const auto* found = std::find(std::begin(kNames), std::end(kNames), name);
    if (found == std::end(kNames))
      return base::Fail("mix: unknown category \"" + std::string(name) +
                        "\", want LT, ST, Both, Bat or Non-bat");
    double weight = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), weight);
    // The number must fill the whole value, so "1x" fails; from_chars also reads "nan" and "inf",
    // which the last two tests refuse.
    if (ec != std::errc() || end != value.data() + value.size() || !(weight >= 0) ||
        !std::isfinite(weight))
      return base::Fail("mix: bad weight \"" + std::string(value) + "\" for " + std::string(name));
    mix[found - std::begin(kNames)] = weight;
    total += weight;
    // After a trailing comma the loop runs once more on empty text, which fails for want of a "=".
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
  }
  if (!(total > 0)) return base::Fail("mix: no category has a positive weight");
  return mix;
}

base::Status CheckOptions(const Options& options) {
  if (options.world < 1 || options.world > 3) return base::Fail("world: want 1, 2 or 3");
  const World world{options.world, Allowed(options.without, options.only)};
  // Matters only when Bat has weight: world 1 without its three other bats still passes with
  // "Non-bat=1".
  if (!world.OtherBats() && options.mix[static_cast<std::size_t>(Category::kBat)] > 0)
    return base::Fail("families: no other bat is left to draw \"Bat\" images");
  return {};
}

Sample Generate(uint64_t seed, uint64_t index, const Options& options) {
  Rng rng(Mix64(seed, index));
  Sample sample;
  sample.category = pickCategory(rng, options.mix);
  // Drawn only when asked for, so that the default images stay the same.
  const bool confusable = options.confusable > 0 && rng.Uniform() < options.confusable;
  if (confusable && rng.Chance(0.5)) {
    // Clamped, not drawn again: with min_steps at 200 each of these images gets 200 steps.
    sample.steps = std::clamp<int64_t>(rng.Int(20, 99), options.min_steps, options.max_steps);
  } else {
    sample.steps = pickSteps(rng, options);
  }
  sample.layout = rng.Chance(0.5) ? "w64" : "h64";
  // A 64 x 64 bitmap reads as "w64", so an "h64" image never has 63 steps.
  if (sample.layout == "h64" && sample.steps == 63) sample.steps = 64;
  sample.noise_seed = rng.Next();

  const World world{options.world, Allowed(options.without, options.only)};
  Canvas canvas(sample.steps);
  // Comes before the content because a drawing's ratio is measured against the noise spread of its
  // bins, which starts at zero.
  DrawBackground(rng, canvas);
  DetectorEffects effects;
  if (world.Wide())
    effects = DrawEffects(rng, world.allowed, options.only.Touches(FamilyGroup::kDetector), canvas);
  const Levels levels{options.min_snr_db, options.max_snr_db, options.level};
  sample.events = DrawContent(rng, sample.category, levels, canvas, confusable, world);
  sample.snr_db = imageSnr(sample.events, sample.category);
  // In world 3 a call's reach grows with its level; a ladder's scene keeps
  // its noise.
  sample.pixels = canvas.Finish(rng, &effects, world.Loud());
  return sample;
}

}  // namespace synth
