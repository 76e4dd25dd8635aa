/*
 * Turns the CSV text of a results table into lines with a fixed column order, whatever order the
 * text had. ParseTable skips to the header, finds each column's place in it and then moves the
 * fields of every later record into a Line. GroupOf and CountGroups work on those lines and rely
 * on that order.
 */
#include "cmd/roost-review/table.h"

#include <algorithm>

#include "base/csv_reader.h"

namespace review {
namespace {

// A record with no fields at all is blank too.
bool blank(const base::CsvRecord& record) {
  return std::all_of(record.begin(), record.end(),
                     [](const std::string& field) { return field.empty(); });
}

// Where each of the twelve columns sits in the header record.
base::Result<std::array<size_t, kColumns>> columnsOf(const base::CsvRecord& header) {
  std::array<size_t, kColumns> at{};
  for (int c = 0; c < kColumns; ++c) {
    // If a name stands twice in the header, the leftmost column is used.
    auto it = std::find(header.begin(), header.end(), kHeader[c]);
    if (it == header.end()) {
      return base::Fail("no \"" + std::string(kHeader[c]) + "\" column; is this roost's results table?");
    }
    at[c] = static_cast<size_t>(it - header.begin());
  }
  return at;
}

}  // namespace

base::Result<Table> ParseTable(std::string_view text) {
  auto records = base::ParseCsv(text);
  if (!records) return base::Fail(records.error());
  size_t first = 0;
  while (first < records->size() && blank((*records)[first])) ++first;
  if (first == records->size()) return base::Fail("no header record");
  auto at = columnsOf((*records)[first]);
  if (!at) return base::Fail(at.error());
  // Only the columns in use must be present: if the last of them is at index 12, a record needs 13
  // fields, and extra columns to its right may be absent.
  const size_t need = *std::max_element(at->begin(), at->end()) + 1;

  Table table;
  for (size_t r = first + 1; r < records->size(); ++r) {
    base::CsvRecord& record = (*records)[r];
    if (blank(record)) continue;
    if (record.size() < need) {
      return base::Fail("record " + std::to_string(r + 1) + " has " +
                        std::to_string(record.size()) + " fields, want " + std::to_string(need));
    }
    Line line;
    // Moving is sound because the twelve names differ, so no field is taken twice.
    for (int c = 0; c < kColumns; ++c) line[c] = std::move(record[(*at)[c]]);
    table.lines.push_back(std::move(line));
  }
  return table;
}

std::string_view GroupOf(const Line& line) {
  if (!line[kProblem].empty()) return "not read";
  return line[kCategory];
}

std::map<std::string, int> CountGroups(const Table& table) {
  std::map<std::string, int> counts;
  for (const Line& line : table.lines) ++counts[std::string(GroupOf(line))];
  return counts;
}

}  // namespace review
