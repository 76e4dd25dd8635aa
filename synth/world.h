// Which world an image is drawn in, and which of its families may appear.
#pragma once

#include "synth/family.h"

namespace synth {

struct World {
  // 1: the first world, image for image; 2: the wider one; 3: world 2 with
  // the effects of level (loudness.h).
  int version = 2;
  FamilySet allowed = FamilySet::All();

  bool Wide() const { return version >= 2; }
  bool Loud() const { return version >= 3; }
  // Whether any other bat of this world may be drawn.
  bool OtherBats() const {
    const Family last = Wide() ? Family::kFmMid : Family::kCfHigh;
    for (int i = static_cast<int>(Family::kFmLow); i <= static_cast<int>(last); ++i)
      if (allowed.Has(static_cast<Family>(i))) return true;
    return false;
  }
};

}  // namespace synth
