// Judging by folds: every reviewed row is judged once, by a model trained
// on the other folds, so that the held-out figures rest on all the rows a
// person reviewed rather than on the quarter a single split holds out.
// Rows of one folder (a site or a night) resemble each other, so folds are
// whole folders where there are enough of them; otherwise each category is
// dealt out evenly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace train {

// The folds a run judges by unless told otherwise.
inline constexpr int64_t kFolds = 5;

struct FoldSplit {
  std::vector<std::vector<size_t>> folds;  // row indices of each fold, ascending
  bool by_folder = false;
  int64_t folders = 0;  // distinct folders among the rows
};

// k folds (2 or more) drawn with seed. With at least k folders, folders in
// a seeded order each join the fold with the fewest rows so far; otherwise
// each category's rows, shuffled, are dealt round the folds in turn. A fold
// may be empty only when there are fewer rows than folds.
FoldSplit Folds(const std::vector<std::string>& folders, const std::vector<std::string>& categories,
                int64_t k, uint64_t seed);

// How the folds were made, for the report.
std::string FoldNote(const FoldSplit& split);

}  // namespace train
