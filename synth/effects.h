// What the detector does to the whole picture, beyond its background noise:
// gain steps within an image, clipping, a compressed range, heavy-tailed and
// column-wise noise, and backgrounds of other shapes. World 2 only.
#pragma once

#include <vector>

#include "synth/family.h"
#include "synth/render.h"
#include "synth/rng.h"

namespace synth {

struct DetectorEffects {
  std::vector<float> step_offset;  // added to every bin of a step; empty for none
  double outlier_share = 0;        // share of pixels with a heavy-tailed outlier
  double outlier_sigmas = 0;       // how far above the noise such an outlier lands, at most
  double knee = 255;               // above the knee a pixel rises at `slope` only
  double slope = 1;
  double ceiling = 255;            // the recorder's clipping level

  bool Any() const {
    return !step_offset.empty() || outlier_share > 0 || slope < 1 || ceiling < 255;
  }
};

// Draws the effects of one image, each allowed family at its own chance, or
// every allowed one when `always` (a set drawn for one effect only). A
// background of another shape is drawn into the canvas at once, before the
// signals, so that their levels are measured against it.
DetectorEffects DrawEffects(Rng& rng, const FamilySet& allowed, bool always, Canvas& canvas);

}  // namespace synth
