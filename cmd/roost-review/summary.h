// The per-folder summary of a results table: the images of every category
// in each folder and in the whole survey, as written to roost_summary.csv
// and shown on the page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "results/table.h"

namespace review {

inline constexpr char kDefaultSummary[] = "roost_summary.csv";
// The Folder field of the last row, which counts the whole survey.
inline constexpr char kAllFolders[] = "(all folders)";
// A readable line whose Category is empty is counted under this name.
inline constexpr char kNoCategory[] = "(no category)";

struct FolderCounts {
  std::string folder;
  std::vector<int64_t> counts;  // one per Summary::groups
  int64_t total = 0;
};

struct Summary {
  // The nine categories and any other category text in the table, in the
  // byte order of roost's summary, then "not read".
  std::vector<std::string> groups;
  // One entry per Folder value and per site (a first folder level with
  // folders below it, as "<site>/(all folders)", counting every image
  // below it), in byte order, then kAllFolders.
  std::vector<FolderCounts> rows;
  // Whether some line's Category differs from the one its verdicts give,
  // i.e. the table was corrected.
  bool corrected = false;
};

// The category roost gives to the three verdicts of a line of a table read
// with results::kColumnNames.
std::string_view MachineCategory(const results::Table& table, size_t line);

Summary Summarise(const results::Table& table);

// The header and records of roost_summary.csv: "Folder", one column per
// group, "Total", and "Categories" ("as classified" or "corrected"). A cell
// from the table that a spreadsheet would take for a formula starts with
// an apostrophe (base::NeutraliseFormula).
std::vector<std::vector<std::string>> SummaryRecords(const Summary& summary);

// Writes the records as roost writes its table (byte-order mark, LF ends).
base::Status WriteSummary(const Summary& summary, const std::string& path);

}  // namespace review
