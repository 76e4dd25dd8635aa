/*
 * Decides which detector effects one image gets and how strong they are. A background shape
 * changes the canvas's noise and levels at once, while the rest come back as numbers in
 * DetectorEffects. Everything draws from the one rng in a fixed order, so moving, adding or
 * removing a draw changes the images that a seed gives.
 */
#include "synth/effects.h"

#include <algorithm>
#include <cmath>

#include "synth/fmath.h"

namespace synth {

namespace {

// A hiss rising toward the top of the band, a ripple across bins, or a
// notch where the microphone hears little.
void reshapeBackground(Rng& rng, Canvas& canvas) {
  // Every parameter is drawn before the shape is looked at, so all three shapes make the same
  // calls on rng.
  const int shape = static_cast<int>(rng.Int(0, 2));
  const double amount = rng.Range(0.3, 1.0);
  const double period = rng.Range(3, 12), phase = rng.Range(0, 6.283185307179586);
  const int notch_lo = static_cast<int>(rng.Int(0, ex7::kBins - 4));
  const int notch_hi = static_cast<int>(std::min<int64_t>(ex7::kBins - 1, notch_lo + rng.Int(3, 15)));
  float add[ex7::kBins], spread[ex7::kBins];
  for (int bin = 0; bin < ex7::kBins; ++bin) {
    add[bin] = 0;
    spread[bin] = 1;
    if (shape == 0) {
      // Strongest at bin 0, the highest frequency, and gone by bin 20. At bin 10 top is 0.5, so an
      // amount of 1 adds 7.5 to the level and multiplies the spread by 1.4.
      const double top = std::max(0.0, 1.0 - bin / 20.0);
      add[bin] = static_cast<float>(30 * amount * top * top);
      spread[bin] = static_cast<float>(1.0 + 0.8 * amount * top);
    } else if (shape == 1) {
      // A slowly varying ripple; cos from exactly rounded operations is not
      // needed, a triangle wave does.
      const double x = (bin + phase) / period;
      // Runs between 1 and -1 over each period: the fraction of x gives 1 at 0, 0 at 0.25 and -1
      // at 0.5.
      const double tri = 4.0 * std::fabs(x - std::floor(x) - 0.5) - 1.0;
      add[bin] = static_cast<float>(8 * amount * tri);
    } else if (bin >= notch_lo && bin <= notch_hi) {
      add[bin] = static_cast<float>(-25 * amount);
      spread[bin] = static_cast<float>(1.0 - 0.5 * amount);
    }
  }
  // Signal amplitudes are multiples of sigma (AmplitudeAt), so the floor of 0.8 keeps them from
  // shrinking to nothing in a quiet bin.
  for (int bin = 0; bin < ex7::kBins; ++bin) canvas.sigma(bin) = std::max(0.8f, canvas.sigma(bin) * spread[bin]);
  for (int64_t step = 0; step < canvas.steps(); ++step)
    for (int bin = 0; bin < ex7::kBins; ++bin) canvas.level(step, bin) = std::max(0.0f, canvas.level(step, bin) + add[bin]);
}

}  // namespace

DetectorEffects DrawEffects(Rng& rng, const FamilySet& allowed, bool always, Canvas& canvas) {
  DetectorEffects effects;
  const int64_t steps = canvas.steps();
  // A family that isn't allowed takes no draw, nor does a forced one, so changing the allowed set
  // also shifts the draws that follow.
  auto happens = [&](Family family, double chance) {
    if (!allowed.Has(family)) return false;
    return always || rng.Chance(chance);
  };
  if (happens(Family::kBackgroundShape, 0.2)) reshapeBackground(rng, canvas);
  if (happens(Family::kGainStep, 0.12)) {
    effects.step_offset.assign(steps, 0.0f);
    const int count = static_cast<int>(rng.Int(1, 3));
    for (int i = 0; i < count; ++i) {
      // Starting at step 1 or later leaves the first step at its own gain. Jumps add up: +10 from
      // step 100 and -5 from step 300 give offsets of 0, 10 and then 5.
      const int64_t from = rng.Int(1, std::max<int64_t>(1, steps - 1));
      const double jump = (rng.Chance(0.5) ? 1 : -1) * rng.Range(4, 20);
      for (int64_t step = from; step < steps; ++step) effects.step_offset[step] += static_cast<float>(jump);
    }
  }
  if (happens(Family::kColumnNoise, 0.15)) {
    // Shares step_offset with the gain steps, so it is filled with zeros here just when they left
    // it empty.
    if (effects.step_offset.empty()) effects.step_offset.assign(steps, 0.0f);
    const double spread = rng.Range(1, 5);
    const double bursts = rng.Range(0, 0.1);
    for (int64_t step = 0; step < steps; ++step) {
      const double scale = rng.Chance(bursts) ? 3.0 : 1.0;
      // One normal value per step moves the whole column together; a burst column gets three times
      // the spread.
      effects.step_offset[step] += static_cast<float>(rng.Normal() * spread * scale);
    }
  }
  if (happens(Family::kHeavyTail, 0.15)) {
    effects.outlier_share = rng.Range(0.002, 0.02);
    effects.outlier_sigmas = rng.Range(3, 8);
  }
  if (happens(Family::kCompression, 0.12)) {
    effects.knee = rng.Range(60, 160);
    // A slope below 1 is what Any() recognises compression by, as it does clipping by a ceiling
    // below 255.
    effects.slope = rng.Range(0.3, 0.7);
  }
  if (happens(Family::kClipping, 0.08)) effects.ceiling = rng.Range(110, 200);
  return effects;
}

}  // namespace synth
