// roost-sort: the images of a results table, one folder per category, under
// a new folder: hard links where the system allows them, else copies. The
// originals are never moved, renamed, changed or removed, nothing is written
// inside the survey folder and no existing file is replaced.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace sort_images {

struct Options {
  std::string table;   // a results table, corrected or not
  std::string images;  // the survey folder the Folder column is relative to; "" = the table's
  std::string out;     // where the category folders go
  bool copy = false;   // copies even where a hard link would do
};

struct Outcome {
  int64_t linked = 0;
  int64_t copied = 0;
};

// Checks the whole table and every destination before writing anything.
base::Result<Outcome> SortImages(const Options& options);

}  // namespace sort_images
