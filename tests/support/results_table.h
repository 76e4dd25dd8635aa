// Results tables written by roost's own CSV writer, so that a
// test compares the page's export with exactly what roost would write.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/buffered_writer.h"
#include "base/csv.h"
#include "base/fs.h"
#include "results/columns.h"
#include "results/table.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// One line's twelve fields, in the order of results::kColumnNames.
using Line = std::array<std::string, results::kColumnCount>;

// The lines as the table reader would give them back.
inline results::Table TableOf(const std::vector<Line>& lines) {
  results::Table table(results::kColumnCount);
  for (const Line& line : lines) {
    const std::vector<std::string_view> fields(line.begin(), line.end());
    table.Add(fields);
  }
  return table;
}

// Writes the byte-order mark, the header and the lines to path; returns the
// file's bytes ("" if it could not be written).
inline std::string WriteTable(const std::string& path, const std::vector<Line>& lines) {
  auto file = base::OutputFile::Create(path);
  if (!file) return "";
  if (!file->Write("\xEF\xBB\xBF")) return "";
  base::BufferedWriter out(&*file, 4096);
  base::CsvWriter csv(&out);
  csv.Write(results::kColumnNames);
  for (const Line& line : lines) {
    std::vector<std::string_view> fields(line.begin(), line.end());
    csv.Write(fields);
  }
  if (!csv.Flush() || !file->Close()) return "";
  return ReadWholeFile(path);
}

// A line of a classified file (Problem empty).
inline Line Classified(std::string folder, std::string name, std::string category,
                               std::string lt, std::string st, std::string p_lt,
                               std::string p_st, std::string layout, std::string bat,
                               std::string p_bat, std::string model = "tiny-1") {
  return {std::move(folder), std::move(name), std::move(category), std::move(lt), std::move(st),
          std::move(p_lt),   std::move(p_st), std::move(layout),   "",           std::move(model),
          std::move(bat),    std::move(p_bat)};
}

// A line of a file that was not read.
inline Line NotRead(std::string folder, std::string name, std::string problem,
                            std::string model = "tiny-1") {
  return {std::move(folder), std::move(name), "", "", "", "", "", "", std::move(problem),
          std::move(model),  "",              ""};
}

}  // namespace testing_support
