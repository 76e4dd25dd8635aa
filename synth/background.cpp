/*
 * Paints an image's background onto the canvas in layers. Each bin first gets a level, from a
 * base, a low-frequency rise, a tilt and up to three bumps, and a noise spread; slow drifts then
 * vary the level over the steps, and constant tones are added at times. The loop over steps
 * assigns every cell, so the tones, which add to it, must come after, as must anything else that
 * adds to the canvas. The draws share one rng, so adding or removing one shifts those that follow.
 */
#include "synth/background.h"

#include <algorithm>
#include <cmath>

#include "synth/drawing.h"
#include "synth/fmath.h"

namespace synth {

void DrawBackground(Rng& rng, Canvas& canvas) {
  const int64_t steps = canvas.steps();
  const double base = rng.Chance(0.1) ? rng.Range(3, 15) : rng.Range(15, 95);
  const double spread = rng.Range(1.5, 8);
  const double low_rise = rng.Range(0, 35), low_knee = rng.Range(12, 40);
  const double tilt = rng.Range(-10, 10);
  struct Bump { double bin, width, height; } bumps[3];
  const int nbumps = static_cast<int>(rng.Int(0, 3));
  for (int i = 0; i < nbumps; ++i)
    bumps[i] = {rng.Range(0, ex7::kBins), rng.Range(2, 10), rng.Range(-10, 15)};

  float level[ex7::kBins];
  for (int bin = 0; bin < ex7::kBins; ++bin) {
    const double khz = KhzOfBin(bin);
    // Falls from 1 at 0 kHz to 0 at low_knee and stays there. With a knee of 20, 10 kHz gives 0.5,
    // which squared adds a quarter of low_rise.
    const double low = std::max(0.0, 1.0 - khz / low_knee);
    double value = base + low_rise * low * low + tilt * khz / 126 + rng.Range(-2, 2);
    for (int i = 0; i < nbumps; ++i) {
      const double x = (bin - bumps[i].bin) / bumps[i].width;
      value += bumps[i].height * Exp(-0.5 * x * x);
    }
    level[bin] = static_cast<float>(value);
    // The spread widens with the low-frequency rise, by half at most (low 1, low_rise 35), and is
    // kept at 0.8 or more.
    canvas.sigma(bin) = static_cast<float>(
        std::max(0.8, spread * rng.Range(0.75, 1.3) * (1.0 + 0.5 * low * low_rise / 35)));
  }

  const std::vector<float> drift = SlowCurve(rng, steps, rng.Range(40, 300), rng.Chance(0.6) ? rng.Range(0, 8) : 0);
  std::vector<float> band_drift;
  // An empty range: without a band no bin passes the test below, so the empty band_drift is never
  // indexed.
  int band_lo = 0, band_hi = -1;
  if (rng.Chance(0.3)) {
    band_lo = static_cast<int>(rng.Int(0, ex7::kBins - 1));
    band_hi = static_cast<int>(std::min<int64_t>(ex7::kBins - 1, band_lo + rng.Int(3, 30)));
    band_drift = SlowCurve(rng, steps, rng.Range(20, 200), rng.Range(2, 10));
  }
  for (int64_t step = 0; step < steps; ++step) {
    for (int bin = 0; bin < ex7::kBins; ++bin) {
      float value = level[bin] + drift[step];
      if (bin >= band_lo && bin <= band_hi) {
        // Fades in over a few bins at either edge of the band.
        const double edge = std::min(bin - band_lo + 1, band_hi - bin + 1) / 4.0;
        // The factor runs 0.25, 0.5, 0.75 and then 1 inwards from either edge; a band four bins
        // wide only reaches 0.5.
        value += static_cast<float>(std::min(1.0, edge) * band_drift[step]);
      }
      canvas.level(step, bin) = value;
    }
  }

  // Constant tones over most of the image: part of the background, which
  // the median removal is there to take away.
  if (rng.Chance(0.35)) {
    const int count = static_cast<int>(rng.Int(1, 3));
    for (int i = 0; i < count; ++i) {
      const int bin = static_cast<int>(rng.Int(0, ex7::kBins - 1));
      const double amplitude = rng.Range(5, 60);
      int64_t from = 0, to = steps;
      if (rng.Chance(0.3)) {
        // At least 0.55 of the steps, so even a shortened tone covers over half of its bin's steps
        // and lifts the bin's median.
        const int64_t length = static_cast<int64_t>(std::ceil(rng.Range(0.55, 1.0) * steps));
        from = rng.Int(0, steps - length);
        to = from + length;
      }
      const bool spill = rng.Chance(0.5);
      for (int64_t step = from; step < to; ++step) {
        canvas.level(step, bin) += static_cast<float>(amplitude);
        if (spill && bin > 0) canvas.level(step, bin - 1) += static_cast<float>(0.3 * amplitude);
        if (spill && bin < ex7::kBins - 1) canvas.level(step, bin + 1) += static_cast<float>(0.3 * amplitude);
      }
    }
  }
}

}  // namespace synth
