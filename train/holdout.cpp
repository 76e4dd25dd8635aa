/*
 * Marks held rows in one flag per row, then reads the flags back in row order, which keeps both
 * lists ascending whichever branch set them. GroupRows supplies the units: whole folders taken in
 * shuffled order, or one category's rows shuffled and cut. One Rng serves the whole call, so the
 * order of the shuffles is part of what a seed means.
 */
#include "train/holdout.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "train/rng.h"

namespace train {

std::vector<std::vector<size_t>> GroupRows(const std::vector<std::string>& values) {
  std::map<std::string, size_t> slot;
  std::vector<std::vector<size_t>> out;
  for (size_t i = 0; i < values.size(); i++) {
    auto [it, fresh] = slot.emplace(values[i], out.size());
    if (fresh) out.emplace_back();
    out[it->second].push_back(i);
  }
  return out;
}

HoldOutSplit HoldOut(const std::vector<std::string>& folders,
                     const std::vector<std::string>& categories, double fraction, uint64_t seed) {
  HoldOutSplit split;
  const double share = std::clamp(fraction, 0.0, 1.0);
  Rng rng(seed ^ 0x401D0057ull);
  std::vector<char> held(folders.size(), 0);
  const std::vector<std::vector<size_t>> by_folder = GroupRows(folders);
  split.folders = static_cast<int64_t>(by_folder.size());
  const size_t want = static_cast<size_t>(std::round(share * static_cast<double>(folders.size())));
  if (split.folders >= kMinFoldersToSplit) {
    split.by_folder = true;
    std::vector<size_t> order(by_folder.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    Shuffle(&order, &rng);
    size_t count = 0;
    // k + 1 keeps the last folder of the order even at share 1; k == 0 takes one folder even when
    // want rounds to 0. The count can overshoot: with want 20 and folders of 5, 40, 20 and 35 rows
    // in that order, 45 rows are held.
    for (size_t k = 0; k + 1 < order.size() && (count < want || (k == 0 && share > 0)); k++) {
      for (size_t i : by_folder[order[k]]) held[i] = 1;
      count += by_folder[order[k]].size();
      split.held_folders++;
    }
  } else {
    for (std::vector<size_t> rows : GroupRows(categories)) {
      Shuffle(&rows, &rng);
      const size_t take = static_cast<size_t>(std::round(share * static_cast<double>(rows.size())));
      for (size_t k = 0; k < take; k++) held[rows[k]] = 1;
    }
  }
  for (size_t i = 0; i < folders.size(); i++) (held[i] ? split.held : split.kept).push_back(i);
  return split;
}

}  // namespace train
