// Bat voices. A voice is one individual: its own frequencies, call length
// and rhythm, drawn from its kind's ranges; each call varies a little
// around them.
#pragma once

#include <string_view>

#include "synth/render.h"
#include "synth/rng.h"
#include "synth/scene.h"

namespace synth {

enum class Voice { kLT, kST, kFmLow, kFmHigh, kCfHigh, kFmSteep, kQcfMid, kFmMid };

struct VoiceParams {
  Voice voice = Voice::kLT;
  double interval = 100;      // ms between calls
  double ref_khz = 40;        // where its loudness is measured
  double start_khz = 0;       // where the call starts (cf-high, qcf-mid: the tone)
  double end_khz = 0;         // where its sweep ends (lt-call: the tail; qcf-mid: where the sweep begins)
  double length_ms = 0;       // of a typical call
  double sweep_ms = 0;        // lt-call, qcf-mid: the steep sweep before the tail
  double curvature = 1;       // power of the sweep's shape, 1 for a straight one
  double drop_khz = 0;        // lt-call: fall of the tail; cf-high, qcf-mid: the final drop
  double peak_khz = 0;        // st-call: where the call is loudest ...
  double peak_width_khz = 8;  //  ... falling away as a Gaussian of this sigma
  double peak_floor = 1;      //  ... down to this share
  double width = 0.7, harmonic = 0;
  double echo_ms = 0, echo_level = 0;  // world 2: a copy of each call, later and fainter
};

// One individual of the kind, from world 1's ranges or world 2's wider ones.
VoiceParams MakeVoice(Rng& rng, Voice voice, bool wide);
// One call of the voice starting at `start` ms with peak `amplitude`.
Stroke MakeCall(Rng& rng, const VoiceParams& params, double start, double amplitude, bool wide);

// "lt-call", "st-call", or the other bat's family name; and whose call it is.
std::string_view KindOf(Voice voice);
Source SourceOf(Voice voice);

}  // namespace synth
