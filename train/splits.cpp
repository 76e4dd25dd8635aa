#include "train/splits.h"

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
  out.check = take(&rows, out.check_split.held);
  SplitSamples(take(&rows, out.check_split.kept), val, seed, &out.train, &out.val);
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
