// Bats passing the detector: trains of one voice's calls.
#pragma once

#include <vector>

#include "synth/drawing.h"
#include "synth/voice.h"
#include "synth/world.h"

namespace synth {

// One bat passing: a train of calls with jittered intervals, a loudness that
// rises and falls over the pass, calls cut by the image's edges, and at
// least one call inside the image; the loudest call sits at `db`. With
// `with` the calls come at the moments of another pass's calls (two bats
// calling together), a few ms apart. Returns the calls' start times.
std::vector<double> DrawPass(Rng& rng, Voice voice, double db, Canvas& canvas, Recorder& recorder,
                             const World& world, const std::vector<double>* with = nullptr);

// Another bat's voice among those allowed: in world 1 fm-low 35 %, fm-high
// 40 %, cf-high 25 %; in world 2 also fm-steep, qcf-mid and fm-mid.
Voice OtherVoice(Rng& rng, const World& world);

}  // namespace synth
