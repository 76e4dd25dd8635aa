#include "cmd/roost-eval/rows_check.h"

#include <map>
#include <string>

#include "results/columns.h"
#include "results/review_columns.h"
#include "results/table.h"

namespace evalmodel {
namespace {

// A header field as the second table of a join has it: perhaps after that
// table's byte-order mark, perhaps with spaces around.
std::string_view plain(std::string_view field) {
  if (field.starts_with("\xEF\xBB\xBF")) field.remove_prefix(3);
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t' || field.back() == '\r')) {
    field.remove_suffix(1);
  }
  return field;
}

// A column name of any table the tools read.
bool columnName(std::string_view field) {
  const std::string_view f = plain(field);
  for (std::string_view name : results::kColumnNames) {
    if (f == name) return true;
  }
  for (std::string_view name : results::kReviewColumnNames) {
    if (f == name) return true;
  }
  return f == "SNR" || f == "Scene" || f == "Level";
}

}  // namespace

base::Status CheckRows(std::string_view text) {
  const std::string_view kWanted[] = {results::kColumnNames[results::kFolder],
                                      results::kColumnNames[results::kFilename],
                                      results::kColumnNames[results::kCategory]};
  auto table = results::Table::Parse(text, kWanted);
  if (!table) return {};
  std::map<std::pair<std::string_view, std::string_view>, size_t> first_line;
  for (size_t i = 0; i < table->size(); i++) {
    const std::string line = std::to_string(i + 1);
    const std::string_view folder = table->Field(i, 0), filename = table->Field(i, 1);
    // A second header, even with its columns in another order: no label is
    // "Category", and no image is named after a column in a folder named
    // after one.
    if (plain(table->Field(i, 2)) == kWanted[2] || (columnName(folder) && columnName(filename))) {
      return base::Fail("line " + line + " repeats the header; two tables joined end to end? "
                        "Keep one header line");
    }
    const auto [at, fresh] = first_line.try_emplace({folder, filename}, i + 1);
    if (!fresh) {
      const std::string image = folder.empty() ? std::string(filename)
                                               : std::string(folder) + "/" + std::string(filename);
      return base::Fail("lines " + std::to_string(at->second) + " and " + line +
                        " both name the image " + image + "; keep one");
    }
  }
  return {};
}

}  // namespace evalmodel
