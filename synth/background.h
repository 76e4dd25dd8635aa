// The background of an image: what the per-bin median removal is there to
// take away.
#pragma once

#include "synth/render.h"
#include "synth/rng.h"

namespace synth {

// Per-bin level and spread, slow drifts and at times constant tones.
void DrawBackground(Rng& rng, Canvas& canvas);

}  // namespace synth
