// What an image of each category holds: its bat passes and noises, with the
// natural variation of each (see synth.h for the conventions).
#pragma once

#include <vector>

#include "synth/render.h"
#include "synth/rng.h"
#include "synth/scene.h"
#include "synth/world.h"

namespace synth {

// The calls and noises of an image of the category; the loudest call of each
// pass and each noise source is drawn at an SNR between min_db and max_db.
// A "confusable" image gets rain specks, mostly with a steady tone or clicks,
// as its noise (for "Non-bat", as its only content).
std::vector<Event> DrawContent(Rng& rng, Category category, double min_db, double max_db,
                               Canvas& canvas, bool confusable, const World& world);

}  // namespace synth
