/*
 * Turns labels text into Labelled records. ParseLabels takes the text and its folder from the
 * caller, while ReadLabels reads a file and uses the folder part of its path; both look the
 * columns up through kColumns and share labelled() to build the records.
 */
#include "cmd/roost-eval/labels.h"

#include <cstdlib>
#include <utility>

#include "base/path.h"
#include "results/columns.h"
#include "results/image_path.h"
#include "results/table.h"

namespace evalmodel {
namespace {

// These index kColumns and are passed to Table::Field, so both lists must keep the same order.
enum { kFolder, kFilename, kCategory, kSnr };
constexpr std::string_view kColumns[] = {results::kColumnNames[results::kFolder],
                                         results::kColumnNames[results::kFilename],
                                         results::kColumnNames[results::kCategory], "SNR"};

std::vector<Labelled> labelled(const results::Table& table, std::string_view dir) {
  std::vector<Labelled> out;
  out.reserve(table.size());
  for (size_t i = 0; i < table.size(); i++) {
    const std::string_view folder = table.Field(i, kFolder);
    const std::string_view filename = table.Field(i, kFilename);
    Labelled line;
    line.path = results::ImagePath(dir, folder, filename);
    line.item.name = base::Join(folder, filename);
    line.item.label = std::string(table.Field(i, kCategory));
    // strtod needs a terminated string, which a string_view does not promise, hence the copy. It
    // yields 0 for "n/a" or an empty field.
    line.item.snr_db = std::strtod(std::string(table.Field(i, kSnr)).c_str(), nullptr);
    out.push_back(std::move(line));
  }
  return out;
}

}  // namespace

base::Result<std::vector<Labelled>> ParseLabels(std::string_view text, std::string_view dir) {
  auto table = results::Table::Parse(text, kColumns);
  if (!table) return base::Fail(std::move(table.error()));
  return labelled(*table, dir);
}

base::Result<std::vector<Labelled>> ReadLabels(const std::string& path) {
  auto table = results::ReadTable(path, kColumns);
  if (!table) return base::Fail(std::move(table.error()));
  return labelled(*table, base::Split(path).first);
}

}  // namespace evalmodel
