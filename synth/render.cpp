/*
 * Turns strokes, clicks and blocks into an 8-bit image of time steps by frequency bins. The
 * drawing methods all end in put, which collects the strongest signal per pixel in signal_ and
 * reports how far it shows above the background in units of sigma_. Finish then adds noise,
 * speckle and detector effects to level_ and signal_ and rounds to bytes. The background and
 * sigma_ must be in place before the first drawing, since put reads both.
 */
#include "synth/render.h"

#include <algorithm>
#include <cmath>

#include "synth/effects.h"
#include "synth/fmath.h"

namespace synth {

namespace {

// exp(-x^2 / 2) for x in [0, 4], sampled finely: the spread of a signal
// across bins, drawn thousands of times per image.
constexpr int kBumpPerUnit = 64;
// Entry 256 stands for x = 4; the one after it lets bump read t[i + 1] there without leaving the
// table.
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
    : steps_(steps), level_(steps * ex7::kBins, 0.0f), signal_(steps * ex7::kBins, 0.0f) {
  // Builds the shared table up front, so that the first stroke does not pay for it.
  bumpTable();
}

double Canvas::applied(const DetectorEffects& effects, int64_t step, int bin, double value, Rng& rng) const {
  // The draw is made only when outliers are on, so turning them on shifts the random sequence.
  if (effects.outlier_share > 0 && rng.Uniform() < effects.outlier_share)
    value += sigma_[bin] * effects.outlier_sigmas * (0.3 + 0.7 * rng.Uniform());
  if (!effects.step_offset.empty()) value += effects.step_offset[step];
  // With a knee of 200 and a slope of 0.5, 240 becomes 220. The ceiling comes last, so neither
  // outliers nor offsets can exceed it.
  if (value > effects.knee) value = effects.knee + (value - effects.knee) * effects.slope;
  return std::min(value, effects.ceiling);
}

double Canvas::put(int64_t step, int bin, double value) {
  float& s = signal_[step * ex7::kBins + bin];
  // Keeps the maximum, not the sum: overlapping sounds do not add up, and a stroke sampled several
  // times per step does not grow brighter.
  if (value > s) s = static_cast<float>(value);
  const double room = 255.0 - level_[step * ex7::kBins + bin];
  // Counts only what fits below 255. At level 240 with sigma 5, a value of 40 is stored in full
  // but returns 15 / 5 = 3.
  return std::min(value, std::max(room, 0.0)) / sigma_[bin];
}

double Canvas::Draw(const Stroke& stroke) {
  const double duration = stroke.Duration();
  // 3.2 ms at 4 samples per ms give 13 samples, each taken at the middle of its slice.
  const int64_t samples = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(duration * stroke.samples_per_ms)));
  const double sample_ms = duration / samples;
  double peak = 0;
  int segment = 0;
  double segment_start = 0;
  for (int64_t sample = 0; sample < samples; ++sample) {
    const double since_start = (sample + 0.5) * sample_ms;
    const double at_ms = stroke.start + since_start;
    // Must come before the cast, which would round -0.5 up to step 0.
    if (at_ms < 0) continue;
    const int64_t step = static_cast<int64_t>(at_ms);
    if (step >= steps_) break;
    // A loop, because samples skipped before the image may have passed several segments. The last
    // segment is never left, so rounding cannot run past it.
    while (segment + 1 < stroke.count && since_start >= segment_start + stroke.segments[segment].ms) {
      segment_start += stroke.segments[segment].ms;
      ++segment;
    }
    const Segment& piece = stroke.segments[segment];
    const double progress = std::clamp((since_start - segment_start) / piece.ms, 0.0, 1.0);
    const double rest = 1.0 - progress;
    // Pitch follows rest to the given power. From 80 to 40 kHz, the halfway point is 60 with power
    // 1 and 50 with power 2, a steep start that flattens out. At rest = 0 the Log is avoided and
    // shape stays 0.
    double shape = rest;
    if (piece.power == 2.0) {
      shape = rest * rest;
    } else if (piece.power != 1.0 && rest > 0) {
      shape = Exp(piece.power * Log(rest));
    }
    const double khz = piece.to + (piece.from - piece.to) * shape;
    double level = stroke.amplitude * (piece.level_from + (piece.level_to - piece.level_from) * progress);
    // The ramps are measured over the whole stroke, not per segment; zero switches them off and
    // avoids the division.
    if (stroke.attack > 0) level *= std::min(1.0, since_start / stroke.attack);
    if (stroke.release > 0) level *= std::min(1.0, (duration - since_start) / stroke.release);
    if (stroke.peak_khz > 0) {
      const double near_peak = bump((khz - stroke.peak_khz) / stroke.peak_width);
      level *= stroke.peak_floor + (1.0 - stroke.peak_floor) * near_peak;
    }
    // A third harmonic alone still makes three copies; the second then has zero amplitude and
    // across skips it.
    const int copies = stroke.third > 0 ? 3 : stroke.harmonic > 0 ? 2 : 1;
    for (int harmonic = 0; harmonic < copies; ++harmonic) {
      const double share = harmonic == 0 ? 1.0 : harmonic == 1 ? stroke.harmonic : stroke.third;
      const double amplitude = harmonic == 0 ? level : level * share;
      peak = std::max(peak, across(step, BinOf((harmonic + 1) * khz), amplitude, stroke));
    }
    if (stroke.leak > 0) leak(step, BinOf(khz), level * stroke.leak);
  }
  return peak;
}

// One moment of a stroke across the bins near its track; what spreads to
// the steps beside it is not counted in what shows.
double Canvas::across(int64_t step, double centre, double amplitude, const Stroke& stroke) {
  double peak = 0;
  const double reach = 3.5 * stroke.width + 1.0;
  const int lo = std::max(0, static_cast<int>(std::ceil(centre - reach)));
  const int hi = std::min<int>(ex7::kBins - 1, static_cast<int>(std::floor(centre + reach)));
  for (int bin = lo; bin <= hi; ++bin) {
    const double value = amplitude * bump((bin - centre) / stroke.width);
    // Written this way round, the test also drops NaN.
    if (!(value > 0)) continue;
    peak = std::max(peak, put(step, bin, value));
    double spread = value;
    // Fades by the same factor each step: a value of 10 with smear 0.3 leaves 3, 0.9 and 0.27 on
    // both sides.
    for (int64_t away = 1; away <= 3 && stroke.smear > 0; ++away) {
      spread *= stroke.smear;
      if (step - away >= 0) put(step - away, bin, spread);
      if (step + away < steps_) put(step + away, bin, spread);
    }
  }
  return peak;
}

// The analysis window's side lobes: a floor over the whole column that
// falls slowly away from the track.
void Canvas::leak(int64_t step, double centre, double amplitude) {
  // Sixteen bins from the track the floor is down to half. As put keeps the maximum, it never dims
  // the track.
  for (int bin = 0; bin < ex7::kBins; ++bin) put(step, bin, amplitude / (1.0 + std::fabs(bin - centre) / 16.0));
}

double Canvas::Click(int64_t step, double low_khz, double high_khz, double amplitude, double tilt) {
  if (step < 0 || step >= steps_) return 0;
  const int lo = std::max(0, static_cast<int>(std::ceil(BinOf(high_khz))));
  const int hi = std::min<int>(ex7::kBins - 1, static_cast<int>(std::floor(BinOf(low_khz))));
  double peak = 0;
  for (int bin = lo; bin <= hi; ++bin) {
    const double khz = (63 - bin) * 2.0;
    const double share = (khz - low_khz) / std::max(high_khz - low_khz, 1.0);
    // The tilt weakens the high end: between 10 and 90 kHz with tilt 0.5, 10 kHz gets the full
    // amplitude, 50 kHz 0.75 and 90 kHz 0.5.
    peak = std::max(peak, put(step, bin, amplitude * (1.0 - tilt * share)));
  }
  return peak;
}

double Canvas::Block(int64_t first_step, int64_t step_count, int first_bin, int bin_count,
                     double amplitude) {
  double peak = 0;
  // Clipping here and in the bin loop lets callers pass blocks that hang over an edge or miss the
  // image, which then return 0.
  const int64_t end_step = std::min(first_step + step_count, steps_);
  for (int64_t step = std::max<int64_t>(first_step, 0); step < end_step; ++step) {
    for (int bin = std::max(first_bin, 0); bin < std::min<int>(first_bin + bin_count, ex7::kBins); ++bin)
      peak = std::max(peak, put(step, bin, amplitude));
  }
  return peak;
}

std::vector<uint8_t> Canvas::Finish(Rng& rng, const DetectorEffects* effects,
                                    bool speckle_everywhere) const {
  if (effects != nullptr && !effects->Any()) effects = nullptr;
  std::vector<uint8_t> out(level_.size());
  for (int64_t step = 0; step < steps_; ++step) {
    for (int bin = 0; bin < ex7::kBins; ++bin) {
      const int64_t pixel = step * ex7::kBins + bin;
      double value = level_[pixel] + sigma_[bin] * rng.Normal();
      // With speckle_everywhere the jitter draw is made even where the signal is 0 and nothing is
      // added, so it no longer depends on what was drawn.
      if (signal_[pixel] > 0 || speckle_everywhere) {
        // Loud pixels have their own speckle, a share of their excess.
        const double jitter = static_cast<double>(rng.Next() >> 11) * 0x1.0p-52 - 1.0;
        // The jitter lies in [-1, 1), so the signal varies by up to 12 % either way.
        value += signal_[pixel] * (1.0 + 0.12 * jitter);
      }
      if (effects != nullptr) value = applied(*effects, step, bin, value, rng);
      // Clamping comes before the cast, as a value outside the byte's range would have no defined
      // result.
      value = std::clamp(value, 0.0, 255.0);
      out[pixel] = static_cast<uint8_t>(std::floor(value + 0.5));
    }
  }
  return out;
}

}  // namespace synth
