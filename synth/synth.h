// Labelled synthetic EX7 bat images for training and testing the model.
//
// The world the images show (docs/synth.md fixes it). World 1, the first,
// narrower one:
// - each time step is 1 ms; bin j shows (63 - j) x 2 kHz, so bin 0 is
//   126 kHz and bin 62 is 2 kHz; a higher pixel value is louder;
// - "LT" calls: 4-10 ms, a steep downward sweep from 55-65 kHz into a nearly
//   constant tail at 38-42 kHz, every 50-150 ms;
// - "ST" calls: 1-3 ms, a broadband sweep from about 50 to 20 kHz, strongest
//   near 27 kHz, every 30-80 ms, at times with a faint second harmonic;
// - other bats: shallow 18-26 kHz sweeps, short sweeps between 45 and
//   112 kHz, constant-frequency calls at 96-114 kHz;
// - not bats: insect tones and trills (10-20 or 60-90 kHz), clicks, rain
//   specks (small and scattered, never touching), low-frequency noise below
//   10 kHz, electrical tones, silence;
// - over a background of per-bin stationary noise, slow drifts and at times
//   constant tones, which is what the per-bin median removal takes away.
// World 2, the default, widens every part: rain as it falls (touching, in
// bursts and clusters), both species calling at the same moments, wider
// ranges for every call kind, other bats across the LT and ST bands, more
// noises (rustle, crackle, sweeping and pulsed tones) and the detector's
// effects (gain steps, clipping, compression, heavy-tailed and column-wise
// noise, other background shapes).
//
// SNR of an event: its highest visible excess over the background level of
// the bin where that excess occurs, divided by that bin's noise spread, in
// decibels (20 log10). The SNR of an image is that of its loudest target
// call (for "Both", the lower of the loudest LT and the loudest ST call; for
// "Non-bat", of its loudest noise event; 0 dB for an image with no event).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "synth/family.h"
#include "synth/scene.h"

namespace synth {

// Images at or above this SNR are "clearly visible"; evaluation uses it.
inline constexpr double kClearSnrDb = 12.0;

// Relative weights of the categories, in the order of Category.
using Mix = std::array<double, kCategories>;
inline constexpr Mix kDefaultMix = {2, 2, 1, 2, 3};

// "LT=2,ST=2,Both=1,Bat=2,Non-bat=3": categories left out get weight 0;
// weights are non-negative decimal numbers and at least one is positive.
base::Result<Mix> ParseMix(std::string_view text);

struct Options {
  Mix mix = kDefaultMix;
  // The loudest call of each source is drawn at an SNR in this range (dB);
  // the recorded SNR is what is visible of it after edges and clipping.
  double min_snr_db = 0.0;
  double max_snr_db = 30.0;
  // Time steps, 1 <= min_steps <= max_steps <= 100000; lengths outside the
  // range are drawn again uniformly within it. By default 100-400 steps are
  // the most common.
  int64_t min_steps = 20;
  int64_t max_steps = 1000;
  // Share (0 to 1) of images, of every category, made "confusable": rain
  // specks, mostly with a steady tone or clicks, as their noise, half of them
  // short (20-99 steps, within the range above). 0, the default, leaves every
  // image as it was.
  double confusable = 0.0;
  // 2, the default, is the wider world: rain as it falls, both species
  // calling together, wider call ranges, other bats across the LT and ST
  // bands, more noises and the detector's effects. 1 is the first world,
  // image for image.
  int world = 2;
  // Families never drawn, and families that alone are drawn within their
  // group (noises, other bats, detector effects); an effect named in `only`
  // is applied to every image.
  FamilySet without;
  FamilySet only;
};

// Whether the options can be drawn: the world is 1 or 2, and a mix with
// "Bat" leaves at least one other bat.
base::Status CheckOptions(const Options& options);

struct Sample {
  int64_t steps = 0;
  std::vector<uint8_t> pixels;  // steps x 63 bytes, bin 0 first in each step
  std::string layout;           // "w64" or "h64"
  Category category = Category::kNonBat;
  double snr_db = 0.0;
  std::vector<Event> events;  // every call and noise source drawn
  uint64_t noise_seed = 0;    // fills the bitmap's unused row and column
};

// Image `index` of the set `seed`: the same arguments give the same sample
// on every platform; different indices are independent.
Sample Generate(uint64_t seed, uint64_t index, const Options& options);

}  // namespace synth
