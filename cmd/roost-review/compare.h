// Two results tables of one survey compared: the lines whose category
// changed from the old table to the new one (after retraining, say), to be
// reviewed first. Lines are matched by Folder and Filename; a line's group
// is its Category, or "not read".
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "results/table.h"

namespace review {

struct Comparison {
  std::string old_name;  // the old table's file name
  // The new table's line and the old table's group for it, in line order.
  std::vector<std::pair<size_t, std::string>> changes;
  size_t matched = 0;   // new lines found in the old table
  size_t only_new = 0;  // new lines the old table lacks
  size_t only_old = 0;  // old lines the new table lacks
};

// Reads the old table (results::kColumnNames) and compares it with the new.
base::Result<Comparison> Compare(const std::string& old_path, const results::Table& now);

// {"old": name, "new": name, "matched", "onlyNew", "onlyOld", "changes":
// [[line, old group]...]} for the page.
std::string ComparisonJson(const Comparison& comparison, const std::string& new_name);

// The line on standard error: how many changed, the pairs by count, and
// the lines of one table only.
std::string ComparisonLine(const Comparison& comparison, const results::Table& now);

}  // namespace review
