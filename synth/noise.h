// Noises that are not bats: one drawing per family (insects, clicks, rain,
// low noise, tones, rustle, crackle), each at a level above the noise.
#pragma once

#include "synth/drawing.h"
#include "synth/world.h"

namespace synth {

// `count` different noises of the allowed families, each at its own level
// between min_db and max_db (fewer when fewer may be drawn).
void DrawNoises(Rng& rng, int count, double min_db, double max_db, Canvas& canvas, Recorder& recorder,
                const World& world);

// Rain specks, most often with a steady tone (insect tone, trill or
// electrical tone; in world 2 also a pulsed or gliding tone) or clicks over
// them: the noise most easily taken for calls.
void DrawConfusable(Rng& rng, double min_db, double max_db, Canvas& canvas, Recorder& recorder,
                    const World& world);

}  // namespace synth
