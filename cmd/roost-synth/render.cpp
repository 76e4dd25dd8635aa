/*
 * Paints synthetic sounds onto a grid of time steps by frequency bins and turns it into 8-bit
 * pixels. Strokes, clicks and blocks all reach the grid through put, which keeps the loudest
 * signal at each pixel apart from the background level. The drawing calls return their visible
 * peak in units of the bin's noise sigma. Since put reads the level and sigma, both must be set
 * before drawing for those peaks to be right. Finish then combines level, noise and signal,
 * applies any detector effects and rounds, leaving the canvas unchanged.
 */
#include "cmd/roost-synth/render.h"

#include <algorithm>
#include <cmath>

#include "cmd/roost-synth/effects.h"
#include "cmd/roost-synth/fmath.h"

namespace synth {

namespace {

// exp(-x^2 / 2) for x in [0, 4], sampled finely: the spread of a signal
// across bins, drawn thousands of times per image.
constexpr int kBumpPerUnit = 64;
// 258 entries: bump reads entry i + 1 as well, and i can reach 256.
constexpr int kBumpSize = 4 * kBumpPerUnit + 2;

const float* bumpTable() {
  static const std::vector<float> table = [] {
    std::vector<float> t(kBumpSize);
    for (int i = 0; i < kBumpSize; ++i) {
      const double x = static_cast<double>(i) / kBumpPerUnit;
      t[i] = static_cast<float>(Exp(-0.5 * x * x));
    }
    return t;
  }();
  return table.data();
}

// Interpolates linearly between entries, the same for x and -x: x = 1 lands on entry 64, about
// 0.607. From 257/64 on it returns 0, a drop of only about 0.0003.
double bump(double x) {
  x = std::fabs(x) * kBumpPerUnit;
  if (x >= kBumpSize - 1) return 0.0;
  const int i = static_cast<int>(x);
  const double f = x - i;
  const float* t = bumpTable();
  return t[i] + (t[i + 1] - t[i]) * f;
}

}  // namespace

double Stroke::Duration() const {
  double d = 0;
  for (int i = 0; i < count; ++i) d += segments[i].ms;
  return d;
}

Canvas::Canvas(int64_t steps)
    : steps_(steps), level_(steps * kBins, 0.0f), signal_(steps * kBins, 0.0f) {
  bumpTable();
}

// The order matters: outliers and step offsets come before the knee, so they are compressed and
// capped too. With a knee of 200 and a slope of 0.5, 240 becomes 220.
double Canvas::applied(const DetectorEffects& fx, int64_t step, int bin, double v, Rng& rng) const {
  if (fx.outlier_share > 0 && rng.Uniform() < fx.outlier_share)
    v += sigma_[bin] * fx.outlier_sigmas * (0.3 + 0.7 * rng.Uniform());
  // A non-empty step_offset needs an entry for every step of the canvas.
  if (!fx.step_offset.empty()) v += fx.step_offset[step];
  if (v > fx.knee) v = fx.knee + (v - fx.knee) * fx.slope;
  return std::min(v, fx.ceiling);
}

// Overlapping signals take the maximum, not the sum. The result counts only what fits below 255:
// at level 60 and sigma 5, a value of 250 has room for 195 and returns 39.
double Canvas::put(int64_t step, int bin, double value) {
  float& s = signal_[step * kBins + bin];
  if (value > s) s = static_cast<float>(value);
  const double room = 255.0 - level_[step * kBins + bin];
  return std::min(value, std::max(room, 0.0)) / sigma_[bin];
}

double Canvas::Draw(const Stroke& stroke) {
  const double duration = stroke.Duration();
  const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(duration * stroke.samples_per_ms)));
  const double dt = duration / n;
  double peak = 0;
  int seg = 0;
  double seg_start = 0;
  for (int64_t k = 0; k < n; ++k) {
    // Sampling at midpoints keeps tau off both ends, so the attack and release ramps do not start
    // or end on a zero sample.
    const double tau = (k + 0.5) * dt;
    const double t = stroke.start + tau;
    // Skips, not stops, as a stroke may begin before the canvas; the loop below then catches up
    // over several segments at once.
    if (t < 0) continue;
    const int64_t step = static_cast<int64_t>(t);
    if (step >= steps_) break;
    while (seg + 1 < stroke.count && tau >= seg_start + stroke.segments[seg].ms) {
      seg_start += stroke.segments[seg].ms;
      ++seg;
    }
    const Segment& g = stroke.segments[seg];
    const double u = std::clamp((tau - seg_start) / g.ms, 0.0, 1.0);
    const double rest = 1.0 - u;
    // Falls from 1 to 0 over the segment. Halfway from 50 to 30 kHz, power 1 gives 40 and power 2
    // gives 35, so higher powers sweep early and flatten late.
    double shape = rest;
    if (g.power == 2.0) {
      shape = rest * rest;
    } else if (g.power != 1.0 && rest > 0) {
      shape = Exp(g.power * Log(rest));
    }
    const double khz = g.to + (g.from - g.to) * shape;
    double a = stroke.amplitude * (g.level_from + (g.level_to - g.level_from) * u);
    if (stroke.attack > 0) a *= std::min(1.0, tau / stroke.attack);
    if (stroke.release > 0) a *= std::min(1.0, (duration - tau) / stroke.release);
    if (stroke.peak_khz > 0) {
      const double b = bump((khz - stroke.peak_khz) / stroke.peak_width);
      a *= stroke.peak_floor + (1.0 - stroke.peak_floor) * b;
    }
    for (int h = 0; h < (stroke.harmonic > 0 ? 2 : 1); ++h) {
      const double centre = BinOf(h == 0 ? khz : 2.0 * khz);
      const double amp = h == 0 ? a : a * stroke.harmonic;
      // At 3.5 widths the bump is down to about 0.002. A centre far off the grid, such as a high
      // harmonic, leaves lo above hi and draws nothing.
      const double reach = 3.5 * stroke.width + 1.0;
      const int lo = std::max(0, static_cast<int>(std::ceil(centre - reach)));
      const int hi = std::min(kBins - 1, static_cast<int>(std::floor(centre + reach)));
      for (int bin = lo; bin <= hi; ++bin) {
        const double v = amp * bump((bin - centre) / stroke.width);
        if (v > 0) peak = std::max(peak, put(step, bin, v));
      }
    }
  }
  return peak;
}

double Canvas::Click(int64_t step, double low_khz, double high_khz, double amplitude, double tilt) {
  if (step < 0 || step >= steps_) return 0;
  // Bins run downward in frequency, so the high edge gives the lowest bin.
  const int lo = std::max(0, static_cast<int>(std::ceil(BinOf(high_khz))));
  const int hi = std::min(kBins - 1, static_cast<int>(std::floor(BinOf(low_khz))));
  double peak = 0;
  for (int bin = lo; bin <= hi; ++bin) {
    const double khz = (63 - bin) * 2.0;
    const double share = (khz - low_khz) / std::max(high_khz - low_khz, 1.0);
    peak = std::max(peak, put(step, bin, amplitude * (1.0 - tilt * share)));
  }
  return peak;
}

double Canvas::Block(int64_t step, int64_t nsteps, int bin, int nbins, double amplitude) {
  double peak = 0;
  for (int64_t s = std::max<int64_t>(step, 0); s < std::min(step + nsteps, steps_); ++s) {
    for (int b = std::max(bin, 0); b < std::min(bin + nbins, kBins); ++b)
      peak = std::max(peak, put(s, b, amplitude));
  }
  return peak;
}

// Random numbers are drawn pixel by pixel in a fixed order, so an added or moved draw changes the
// pixels after it for the same seed.
std::vector<uint8_t> Canvas::Finish(Rng& rng, const DetectorEffects* effects) const {
  if (effects != nullptr && !effects->Any()) effects = nullptr;
  std::vector<uint8_t> out(level_.size());
  for (int64_t s = 0; s < steps_; ++s) {
    for (int b = 0; b < kBins; ++b) {
      const int64_t i = s * kBins + b;
      double v = level_[i] + sigma_[b] * rng.Normal();
      if (signal_[i] > 0) {
        // Loud pixels have their own speckle, a share of their excess.
        const double jitter = static_cast<double>(rng.Next() >> 11) * 0x1.0p-52 - 1.0;
        // jitter lies in [-1, 1), so a signal of 100 adds between 88 and 112.
        v += signal_[i] * (1.0 + 0.12 * jitter);
      }
      if (effects != nullptr) v = applied(*effects, s, b, v, rng);
      // Clamping first keeps the cast to uint8_t within range.
      v = std::clamp(v, 0.0, 255.0);
      out[i] = static_cast<uint8_t>(std::floor(v + 0.5));
    }
  }
  return out;
}

}  // namespace synth
