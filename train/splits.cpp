/*
 * Divides reviewed rows into check, val and train sets, by a seeded draw or by a given fold. Both
 * ways set the check rows aside first and leave the rest to SplitSamples. SplitRows uses up the
 * rows it is given, while FoldSets copies them, so one table can serve fold after fold.
 */
#include "train/splits.h"

#include <algorithm>
#include <utility>

namespace train {
namespace {

// The samples at the given indices, moved out of all.
std::vector<Sample> take(std::vector<Sample>* all, const std::vector<size_t>& indices) {
  std::vector<Sample> out;
  out.reserve(indices.size());
  for (size_t i : indices) out.push_back(std::move((*all)[i]));
  return out;
}

}  // namespace

Splits SplitRows(std::vector<Sample> rows, double holdout, double val, uint64_t seed) {
  std::vector<std::string> folders, categories;
  for (const Sample& s : rows) {
    folders.push_back(s.folder);
    categories.push_back(s.category);
  }
  Splits out;
  out.check_split = HoldOut(folders, categories, holdout, seed);
  // take leaves moved-from samples behind, so folders and categories are copied out before it, and
  // held and kept must not share an index.
  out.check = take(&rows, out.check_split.held);
  SplitSamples(take(&rows, out.check_split.kept), val, seed, &out.train, &out.val);
  return out;
}

Splits FoldSets(const std::vector<Sample>& rows, const FoldSplit& split, size_t f, double val,
                uint64_t seed) {
  // check_split keeps its initial value here, so SplitNote has nothing to tell about a fold.
  Splits out;
  for (size_t i : split.folds[f]) out.check.push_back(rows[i]);
  // The other folds' rows in table order, as SplitSamples draws from them.
  std::vector<size_t> others;
  for (size_t g = 0; g < split.folds.size(); g++) {
    if (g != f) others.insert(others.end(), split.folds[g].begin(), split.folds[g].end());
  }
  // Folds {0, 3} and {1, 4} are joined as 0, 3, 1, 4; sorting gives 0, 1, 3, 4.
  std::sort(others.begin(), others.end());
  std::vector<Sample> rest;
  rest.reserve(others.size());
  for (size_t i : others) rest.push_back(rows[i]);
  SplitSamples(std::move(rest), val, seed, &out.train, &out.val);
  return out;
}

std::string SplitNote(const HoldOutSplit& h) {
  if (h.by_folder) {
    return "whole folders, " + std::to_string(h.held_folders) + " of " +
           std::to_string(h.folders);
  }
  return "the same share of each category; " + std::to_string(h.folders) +
         (h.folders == 1 ? " folder" : " folders") + ", fewer than " +
         std::to_string(kMinFoldersToSplit) + " to split by";
}

}  // namespace train
