/*
 * Folds rows that share a path into the first of them, in one pass that keeps the table's order.
 */
#include "train/merge_labels.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace train {

base::Result<int64_t> MergeDuplicates(results::Labels* labels) {
  std::unordered_map<std::string, size_t> first;  // path -> index in kept
  std::vector<results::Label> kept;
  int64_t dropped = 0;
  for (results::Label& label : labels->items) {
    // kept.size() is the index this row takes if its path is new, so it must be read before the
    // push_back.
    auto [at, fresh] = first.try_emplace(label.path, kept.size());
    if (fresh) {
      kept.push_back(std::move(label));
      continue;
    }
    const results::Label& earlier = kept[at->second];
    if (earlier.category != label.category) {
      return base::Fail("labels: " + label.name + " is labelled both " + earlier.category +
                        " and " + label.category + "; keep one of its rows");
    }
    dropped++;
  }
  // Reached only without a contradiction; a failure returns earlier, when items has already had
  // rows moved out of it.
  labels->items = std::move(kept);
  return dropped;
}

}  // namespace train
