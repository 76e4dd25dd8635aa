// What a loud call does to a spectrogram (world 3): past the 255 ceiling
// its track is flat black and thicker; the analysis window's side lobes
// lay a floor 40-55 dB below the track over the whole column and its
// length spreads the call along time; the recorder's overload adds 2nd and
// 3rd harmonics that grow with level. All of it is relative to the call's
// level, so a quiet call looks as in world 2.
#pragma once

#include "synth/render.h"
#include "synth/rng.h"

namespace synth {

// Loud passes: this share of world 3's bat passes has its loudest call
// between kLoudFromDb and kLoudestDb, whatever the set's range.
inline constexpr double kLoudShare = 0.35;
inline constexpr double kLoudFromDb = 30.0;
inline constexpr double kLoudestDb = 60.0;

// One recording's window and recorder, drawn once per pass.
struct Loudness {
  double side_lobes_db = 50;  // the floor across the column, below the track
  double smear_db = 20;       // a step away along time, below the track
  double overload_db = 35;    // the level where the harmonics of overload begin
  double thickening = 0.5;    // share the track widens per 30 dB above 30 dB
};

Loudness DrawLoudness(Rng& rng);

// Sets the stroke's spread, side lobes and harmonics for a call at `db`
// above the noise.
void ApplyLoudness(const Loudness& loudness, double db, Stroke& stroke);

}  // namespace synth
