// roost's results table read back: the twelve columns of every image line.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace review {

inline constexpr int kColumns = 12;

// The columns in the order roost writes them.
inline constexpr std::array<std::string_view, kColumns> kHeader = {
    "Folder", "Filename", "Category", "LT", "ST", "p_LT", "p_ST", "Layout", "Problem",
    "Model", "Bat", "p_Bat"};

enum Column { kFolder, kFilename, kCategory, kLt, kSt, kPLt, kPSt, kLayout, kProblem,
              kModel, kBat, kPBat };

using Line = std::array<std::string, kColumns>;

struct Table {
  std::vector<Line> lines;
};

// The lines of a results table (optional byte-order mark, quoted fields with
// embedded line ends). Columns are found by their header names, so a table
// whose columns a spreadsheet moved still reads; blank records are skipped.
base::Result<Table> ParseTable(std::string_view text);

// The group a line is counted in: "not read" for a line with a problem,
// otherwise its category, as in roost's summary.
std::string_view GroupOf(const Line& line);

// Lines per group, ordered by the bytes of the group name.
std::map<std::string, int> CountGroups(const Table& table);

}  // namespace review
