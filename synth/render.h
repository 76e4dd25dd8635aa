// Drawing a spectrogram: a background level and noise spread per bin, and
// signals on top, each drawing reporting how far above the noise it shows.
// Frequencies are in kHz and times in ms; bin j is (63 - j) x 2 kHz and time
// step s covers [s, s + 1) ms.
#pragma once

#include <cstdint>
#include <vector>

#include "ex7/image.h"
#include "synth/rng.h"

namespace synth {

struct DetectorEffects;

// The continuous bin coordinate of a frequency: 126 kHz is 0, 2 kHz is 62.
inline double BinOf(double khz) { return 63.0 - khz / 2.0; }

// One piece of a call's frequency track: from `from` to `to` kHz over `ms`,
// f(u) = to + (from - to) (1 - u)^power for u from 0 to 1; level goes
// linearly from level_from to level_to over the piece.
struct Segment {
  double ms = 1;
  double from = 40, to = 40;
  double power = 1;
  double level_from = 1, level_to = 1;
};

// A call or tone: segments one after the other from `start` ms.
struct Stroke {
  double start = 0;
  Segment segments[3];
  int count = 1;
  double amplitude = 0;        // peak excess in pixel levels
  double width = 0.7;          // spread across bins (Gaussian sigma, bins)
  double attack = 0.3;         // linear fade in and out, ms
  double release = 0.5;
  double harmonic = 0;         // relative level of the 2f copy, 0 for none
  double third = 0;            // relative level of the 3f copy, 0 for none
  double leak = 0;             // side lobes across the whole column, relative to the track, 0 for none
  double smear = 0;            // share of the level a step away on either side (squared two steps
                               // away, and so on, three steps at most), 0 for none
  double peak_khz = 0;         // when > 0: level falls away from this frequency
  double peak_width = 8;       //   as a Gaussian of this sigma (kHz) ...
  double peak_floor = 1;       //   down to this share of the peak
  double samples_per_ms = 8;   // time resolution of the drawing

  double Duration() const;
};

class Canvas {
 public:
  explicit Canvas(int64_t steps);

  int64_t steps() const { return steps_; }
  float& level(int64_t step, int bin) { return level_[step * ex7::kBins + bin]; }
  float& sigma(int bin) { return sigma_[bin]; }

  // Each drawing returns the visible peak of signal over noise spread, as a
  // ratio (0 when nothing of it lies inside the image). Overlapping signals
  // combine by their maximum.
  double Draw(const Stroke& stroke);
  // A click: one step, the bins from low to high kHz, falling by `tilt`
  // (share of the amplitude lost from the low to the high end).
  double Click(int64_t step, double low_khz, double high_khz, double amplitude, double tilt);
  // A block of steps x bins at one amplitude (rain specks, noise patches).
  double Block(int64_t first_step, int64_t step_count, int first_bin, int bin_count, double amplitude);

  // Adds noise and the signals, then the detector's effects if any, clips to
  // 0..255 and rounds: steps x 63 bytes. A loud pixel's speckle is drawn
  // where there is signal, or with `speckle_everywhere` for every pixel, so
  // that the noise elsewhere does not depend on how far a signal reaches.
  std::vector<uint8_t> Finish(Rng& rng, const DetectorEffects* effects = nullptr,
                              bool speckle_everywhere = false) const;

 private:
  double put(int64_t step, int bin, double value);
  double across(int64_t step, double centre, double amplitude, const Stroke& stroke);
  void leak(int64_t step, double centre, double amplitude);
  double applied(const DetectorEffects& effects, int64_t step, int bin, double value, Rng& rng) const;

  int64_t steps_;
  std::vector<float> level_;   // background level without noise
  std::vector<float> signal_;  // excess above the level
  float sigma_[ex7::kBins] = {};
};

}  // namespace synth
