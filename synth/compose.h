// Drawing the world's backgrounds, bat passes and noises into a canvas, with
// the natural variation of each (see synth.h for the conventions).
#pragma once

#include <vector>

#include "synth/family.h"
#include "synth/render.h"
#include "synth/rng.h"
#include "synth/scene.h"

namespace synth {

// Which world is drawn and which of its families may appear.
struct World {
  int version = 2;  // 1: the first world, image for image; 2: the wider one
  FamilySet allowed = FamilySet::All();
  bool Wide() const { return version >= 2; }
};

// Per-bin level and spread, slow drifts and at times constant tones.
void DrawBackground(Rng& rng, Canvas& canvas);

// The calls and noises of an image of the category; the loudest call of each
// pass and each noise source is drawn at an SNR between min_db and max_db.
// A "confusable" image gets rain specks, mostly with a steady tone or clicks,
// as its noise (for "Non-bat", as its only content).
std::vector<Event> DrawContent(Rng& rng, Category category, double min_db, double max_db,
                               Canvas& canvas, bool confusable, const World& world);

}  // namespace synth
