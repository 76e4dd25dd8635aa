// roost-review: the review page for one results table.
#pragma once

#include <string>

#include "base/error.h"
#include "results/summary.h"
#include "results/table.h"

namespace review {

inline constexpr char kDefaultPage[] = "roost_review.html";

// The default page path: roost_review.html beside the table.
std::string DefaultPagePath(const std::string& table_path);

// The groups of a table read with results::kColumnNames, counted as roost's
// summary counts them.
results::Summary CountGroups(const results::Table& table);

// Reads the table, writes the page and prints the per-category summary and
// "wrote PAGE" on standard error.
base::Status Review(const std::string& table_path, const std::string& page_path);

}  // namespace review
