// What an image of each category holds: its bat passes and noises, with the
// natural variation of each (see synth.h for the conventions).
#pragma once

#include <optional>
#include <vector>

#include "synth/render.h"
#include "synth/rng.h"
#include "synth/scene.h"
#include "synth/world.h"

namespace synth {

// The levels above the noise that things are drawn at, in dB.
struct Levels {
  double min_db = 0, max_db = 30;  // each pass's loudest call and each noise source
  std::optional<double> pass_db;   // when set, every pass's loudest call is at it
};

// The calls and noises of an image of the category; the loudest call of each
// pass and each noise source is drawn at a level between min_db and max_db
// (in world 3 a share of the passes louder, up to 60 dB). A "confusable"
// image gets rain specks, mostly with a steady tone or clicks, as its noise
// (for "Non-bat", as its only content).
std::vector<Event> DrawContent(Rng& rng, Category category, const Levels& levels, Canvas& canvas,
                               bool confusable, const World& world);

}  // namespace synth
