// roost-sort: the images of a results table, one folder per category, under
// a new folder: hard links where the system allows them, else copies. The
// originals are never moved, renamed, changed or removed, nothing is written
// inside the survey folder and no existing file is replaced. Only regular
// BMP files that resolve to a place inside the survey are sorted, and no
// link in the output folders is followed. Lines roost could not read are
// left out.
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
  int64_t already = 0;   // there from an earlier run that stopped part way
  int64_t not_read = 0;  // lines with a Problem, left out
};

// Checks the whole table and every destination before writing anything. A
// destination that already holds its image (the same file, or a copy of the
// same bytes) counts as done, so a rerun finishes what a stopped run began.
// Running out of memory fails with "out of memory while <stage>".
base::Result<Outcome> SortImages(const Options& options);

}  // namespace sort_images
