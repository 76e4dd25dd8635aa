/*
 * Splits rows into folds, by whole folders when there are at least k of them and by category
 * otherwise. Both ways draw from one generator seeded by the caller, so the same input and seed
 * give the same folds. FoldNote words the outcome from the split alone.
 */
#include "train/folds.h"

#include <algorithm>

#include "train/holdout.h"
#include "train/rng.h"

namespace train {

FoldSplit Folds(const std::vector<std::string>& folders, const std::vector<std::string>& categories,
                int64_t k, uint64_t seed) {
  FoldSplit out;
  // At least one fold, so that min_element and the modulo below have something to work on.
  out.folds.resize(static_cast<size_t>(std::max<int64_t>(k, 1)));
  Rng rng(seed ^ 0xF01DF01DF01DF01Dull);
  const std::vector<std::vector<size_t>> by_folder = GroupRows(folders);
  out.folders = static_cast<int64_t>(by_folder.size());
  out.by_folder = out.folders >= k;
  if (out.by_folder) {
    std::vector<size_t> order(by_folder.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    Shuffle(&order, &rng);
    for (size_t g : order) {
      // Ties go to the earlier fold. Folders of 5, 3, 2 and 4 rows, in that order, fill two folds
      // to 9 and 5.
      auto smallest = std::min_element(out.folds.begin(), out.folds.end(),
                                       [](const auto& a, const auto& b) { return a.size() < b.size(); });
      smallest->insert(smallest->end(), by_folder[g].begin(), by_folder[g].end());
    }
  } else {
    size_t next = 0;  // dealing goes on from category to category, so folds stay even
    for (std::vector<size_t> rows : GroupRows(categories)) {
      Shuffle(&rows, &rng);
      // With three folds, a category of four rows goes to folds 0, 1, 2, 0 and the next category
      // starts at fold 1.
      for (size_t row : rows) out.folds[next++ % out.folds.size()].push_back(row);
    }
  }
  for (std::vector<size_t>& fold : out.folds) std::sort(fold.begin(), fold.end());
  return out;
}

std::string FoldNote(const FoldSplit& split) {
  const std::string k = std::to_string(split.folds.size());
  if (split.by_folder) {
    return k + " folds of whole folders, " + std::to_string(split.folders) + " folders";
  }
  return k + " folds with the same share of each category; " + std::to_string(split.folders) +
         (split.folders == 1 ? " folder" : " folders") + ", fewer than " + k + " to split by";
}

}  // namespace train
