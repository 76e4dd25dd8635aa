#include "cmd/roost-eval/labels.h"

#include <cstdlib>
#include <utility>

#include "base/fs.h"
#include "base/path.h"
#include "results/columns.h"
#include "results/image_path.h"
#include "results/table.h"

namespace evalmodel {
namespace {

enum { kFolder, kFilename, kCategory, kSnr };
constexpr std::string_view kColumns[] = {results::kColumnNames[results::kFolder],
                                         results::kColumnNames[results::kFilename],
                                         results::kColumnNames[results::kCategory], "SNR"};

}  // namespace

base::Result<std::vector<Labelled>> ParseLabels(std::string_view text, std::string_view dir) {
  auto table = results::Table::Parse(text, kColumns);
  if (!table) return base::Fail(std::move(table.error()));
  std::vector<Labelled> out;
  out.reserve(table->size());
  for (size_t i = 0; i < table->size(); i++) {
    const std::string_view folder = table->Field(i, kFolder);
    const std::string_view filename = table->Field(i, kFilename);
    Labelled labelled;
    labelled.path = results::ImagePath(dir, folder, filename);
    labelled.item.name = base::Join(folder, filename);
    labelled.item.label = std::string(table->Field(i, kCategory));
    labelled.item.snr_db = std::strtod(std::string(table->Field(i, kSnr)).c_str(), nullptr);
    out.push_back(std::move(labelled));
  }
  return out;
}

base::Result<std::vector<Labelled>> ReadLabels(const std::string& path) {
  auto text = base::ReadFile(path);
  if (!text) return base::Fail(std::move(text.error()));
  auto labels = ParseLabels(*text, base::Split(path).first);
  if (!labels) return base::Fail(path + ": " + labels.error().message);
  return labels;
}

}  // namespace evalmodel
