// Which world an image is drawn in, and which of its families may appear.
#pragma once

#include "synth/family.h"

namespace synth {

struct World {
  int version = 2;  // 1: the first world, image for image; 2: the wider one
  FamilySet allowed = FamilySet::All();
  bool Wide() const { return version >= 2; }
};

}  // namespace synth
