#include "synth/loudness.h"

#include <algorithm>

#include "synth/fmath.h"

namespace synth {

Loudness DrawLoudness(Rng& rng) {
  Loudness loudness;
  loudness.side_lobes_db = rng.Range(40, 55);
  loudness.smear_db = rng.Range(15, 30);
  loudness.overload_db = rng.Range(30, 45);
  loudness.thickening = rng.Range(0.2, 0.8);
  return loudness;
}

void ApplyLoudness(const Loudness& loudness, double db, Stroke& stroke) {
  stroke.leak = DbToRatio(-loudness.side_lobes_db);
  stroke.smear = DbToRatio(-loudness.smear_db);
  stroke.width *= 1.0 + loudness.thickening * std::max(0.0, db - 30.0) / 30.0;
  const double over = db - loudness.overload_db;
  if (over <= 0) return;
  // At 30 dB past the onset the 2nd harmonic is 15 dB and the 3rd 21 dB
  // below the call.
  stroke.harmonic = std::max(stroke.harmonic, DbToRatio(std::min(over, 30.0) - 45.0));
  stroke.third = DbToRatio(std::min(over, 30.0) - 51.0);
}

}  // namespace synth
