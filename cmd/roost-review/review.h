// roost-review: the review page for one results table.
#pragma once

#include <string>

#include "base/error.h"
#include "results/summary.h"
#include "results/table.h"

namespace review {

inline constexpr char kDefaultPage[] = "roost_review.html";

struct ReviewOptions {
  std::string table;    // roost's results table (or a reviewed export of it)
  std::string page;     // where the page goes; DefaultPagePath when empty
  std::string images;   // the folder the table's Folder and Filename start from;
                        // the table's own folder when empty
  std::string weights;  // the model for the cleaned images' evidence; the
                        // compiled-in default model when empty
  std::string compare;  // an older table of the same survey: the page shows
                        // the lines whose category changed since; none when empty
};

// The default page path: roost_review.html beside the table.
std::string DefaultPagePath(const std::string& table_path);

// The folder of cleaned images beside the page: the table's name without
// its extension, then "_review", so two tables in one folder never share it.
std::string CleanedFolderName(const std::string& table_path);

// The groups of a table read with results::kColumnNames, counted as roost's
// summary counts them.
results::Summary CountGroups(const results::Table& table);

// Reads the table, makes the cleaned images, writes the page and
// roost_summary.csv beside it, and prints the per-category summary, what
// was not found, "wrote PAGE" and "wrote SUMMARY" on standard error.
base::Status Review(const ReviewOptions& options);

// Only the per-folder summary of the table, at summary_path, then "wrote
// SUMMARY" on standard error: for scripts, without a browser.
base::Status WriteSummaryOnly(const std::string& table_path, const std::string& summary_path);

}  // namespace review
