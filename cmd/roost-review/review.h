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

struct SurveyOptions {
  std::string weights;  // a model besides the default whose thresholds the report shows
};

// Reads the table, writes the page and roost_summary.csv beside it, and
// prints the per-category summary, "wrote PAGE" and "wrote SUMMARY" on
// standard error.
base::Status Review(const std::string& table_path, const std::string& page_path,
                    const SurveyOptions& survey = {});

// Only the per-folder summary of the table, at summary_path, then "wrote
// SUMMARY" on standard error: for scripts, without a browser.
base::Status WriteSummaryOnly(const std::string& table_path, const std::string& summary_path);

}  // namespace review
