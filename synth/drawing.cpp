/*
 * Converts between bins, kHz and pixel amplitudes, makes slow random curves, and turns what a
 * drawing returned into an Event record.
 */
#include "synth/drawing.h"

#include <algorithm>
#include <cmath>

#include "synth/fmath.h"

namespace synth {

// Bins run downward in frequency: bin 0 is 126 kHz and bin 62 is 2 kHz.
double KhzOfBin(int bin) { return (63 - bin) * 2.0; }

int NearestBin(double khz) {
  return std::clamp(static_cast<int>(std::floor(BinOf(khz) + 0.5)), 0, static_cast<int>(ex7::kBins) - 1);
}

// Scales the bin's own noise: 40 dB is a ratio of 100, so sigma 2 gives 200, while sigma 3 would
// give 300 and is held at 230.
double AmplitudeAt(Canvas& canvas, double khz, double db) {
  return std::min(230.0, canvas.sigma(NearestBin(khz)) * DbToRatio(db));
}

// spacing must be above 0, or the knot loop would never pass s. With amount 0 nothing is drawn
// from rng.
std::vector<float> SlowCurve(Rng& rng, int64_t steps, double spacing, double amount) {
  std::vector<float> out(steps, 0.0f);
  if (amount <= 0) return out;
  // The first knot lies up to one spacing before step 0, so curves don't all have a knot at the
  // start.
  const double offset = rng.Range(0, spacing);
  double prev_t = -offset, prev_v = rng.Normal() * amount;
  double next_t = prev_t + spacing, next_v = rng.Normal() * amount;
  for (int64_t s = 0; s < steps; ++s) {
    while (s >= next_t) {
      prev_t = next_t;
      prev_v = next_v;
      next_t += spacing * rng.Range(0.6, 1.4);
      next_v = rng.Normal() * amount;
    }
    const double u = (s - prev_t) / (next_t - prev_t);
    out[s] = static_cast<float>(prev_v + (next_v - prev_v) * u);
  }
  return out;
}

void Recorder::Add(Source source, std::string_view kind, double start, double end, double low,
                   double high, double ratio) {
  Event event;
  event.source = source;
  event.kind = kind;
  event.start_ms = start;
  event.end_ms = end;
  event.low_khz = low;
  event.high_khz = high;
  event.visible = ratio > 0;
  // A ratio of 0 has no logarithm, so an unseen event keeps 0 dB and is told apart by visible.
  event.snr_db = ratio > 0 ? RatioToDb(ratio) : 0.0;
  events_->push_back(event);
}

void Recorder::Add(Source source, std::string_view kind, const Stroke& stroke, double ratio) {
  double low = 1e9, high = -1e9;
  for (int i = 0; i < stroke.count; ++i) {
    low = std::min({low, stroke.segments[i].from, stroke.segments[i].to});
    high = std::max({high, stroke.segments[i].from, stroke.segments[i].to});
  }
  Add(source, kind, stroke.start, stroke.start + stroke.Duration(), low, high, ratio);
}

}  // namespace synth
