// Which labelled rows a training run holds out to judge the model on. Rows
// of one folder (a site or a night) resemble each other more than rows of
// different folders, so when there are enough folders whole folders are
// held out, and the figures say how the model does on a night it has not
// seen; otherwise each category gives the same share of its rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace train {

// Folders needed for a split by folder; with fewer the split is by category.
inline constexpr int64_t kMinFoldersToSplit = 4;

struct HoldOutSplit {
  std::vector<size_t> kept;  // row indices, ascending
  std::vector<size_t> held;  // row indices, ascending
  bool by_folder = false;
  int64_t folders = 0;       // distinct folders among the rows
  int64_t held_folders = 0;  // of them held out (split by folder only)
};

// Each distinct value's rows, in the order of the values' first rows.
std::vector<std::vector<size_t>> GroupRows(const std::vector<std::string>& values);

// Holds out about fraction (0 to 1) of the rows, drawn with seed. By folder:
// the folders in a seeded order are held out whole until at least
// round(fraction x rows) rows are held, one folder at least and never all of
// them. By category: round(fraction x count) of each category's rows.
HoldOutSplit HoldOut(const std::vector<std::string>& folders,
                     const std::vector<std::string>& categories, double fraction, uint64_t seed);

}  // namespace train
