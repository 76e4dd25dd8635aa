// A tiny labelled set for training tests: 40 small EX7 images of every
// category (pulses in each call type's bins on a faint texture) and a
// labels.csv beside them, with a network template small enough to train in
// a moment.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace testing_support {

// A template of two small layers and outputs LT, ST and Bat, no thresholds.
inline constexpr char kTinyTemplate[] =
    R"({"version":"tiny","scale":32,"bins":63,)"
    R"("convs":[{"In":1,"Out":4,"PoolT":2,"PoolF":2},{"In":4,"Out":6,"PoolT":1,"PoolF":2}],)"
    R"("hidden":8,"outputs":["LT","ST","Bat"]})";

// Writes the 40 images (some in a subfolder, names with a comma) and
// labels.csv, which also holds a "Possible LT" row to be skipped; returns
// the labels file's path.
std::string WriteTinySet(const TempDir& dir);

}  // namespace testing_support
