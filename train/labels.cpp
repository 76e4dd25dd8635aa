/*
 * Turns a results table into training labels: each row's category text becomes three target
 * values, and its folder and file name become a path under the labels file's own folder. A row
 * whose category gives no targets is counted and left out rather than failing the load. ReadLabels
 * only adds the file reading to ParseLabels, and SkipNote words the two counts.
 */
#include "train/labels.h"

#include <utility>

#include "base/fs.h"
#include "base/path.h"
#include "results/category.h"
#include "results/columns.h"
#include "results/image_path.h"
#include "results/table.h"

namespace train {
namespace {

std::string_view trim(std::string_view s) {
  const std::string_view space = " \t\r\n\v\f";
  const size_t a = s.find_first_not_of(space);
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(space);
  return s.substr(a, b - a + 1);
}

// The order fixes the column numbers given to Field in ParseLabels: 0 folder, 1 file name, 2
// category. Reorder both together.
constexpr std::string_view kColumns[] = {results::kColumnNames[results::kFolder],
                                         results::kColumnNames[results::kFilename],
                                         results::kColumnNames[results::kCategory]};

}  // namespace

std::optional<Targets> TargetsOf(std::string_view category) {
  const std::optional<results::Category> c = results::ParseCategory(trim(category));
  if (!c) return std::nullopt;
  // A second way to none: the text is a known category, but one without definite targets.
  const std::optional<results::Targets> t = results::TargetsOf(*c);
  if (!t) return std::nullopt;
  return Targets{t->lt ? 1.0f : 0.0f, t->st ? 1.0f : 0.0f, t->bat ? 1.0f : 0.0f};
}

base::Result<Labels> ParseLabels(std::string_view text, std::string_view dir) {
  auto table = results::Table::Parse(text, kColumns);
  if (!table) return base::Fail("labels: " + table.error().message);
  Labels labels;
  for (size_t i = 0; i < table->size(); i++) {
    const std::string_view category = trim(table->Field(i, 2));
    std::optional<Targets> targets = TargetsOf(category);
    if (!targets) {
      // TargetsOf gives none for both kinds of skipped row, so the category is parsed again to
      // pick the counter.
      const std::optional<results::Category> c = results::ParseCategory(category);
      if (c && results::IsPossible(*c)) {
        labels.possible++;
      } else {
        labels.unknown++;
      }
      continue;
    }
    labels.items.push_back(
        Label{results::ImagePath(dir, table->Field(i, 0), table->Field(i, 1)), *targets});
  }
  return labels;
}

base::Result<Labels> ReadLabels(const std::string& path) {
  auto text = base::ReadFile(path);
  if (!text) return base::Fail(std::move(text.error()));
  return ParseLabels(*text, base::Split(path).first);
}

std::string SkipNote(const Labels& labels) {
  if (labels.possible == 0 && labels.unknown == 0) return "";
  return "skipped " + std::to_string(labels.possible + labels.unknown) + " rows: " +
         std::to_string(labels.possible) + " with a \"Possible\" category, " +
         std::to_string(labels.unknown) + " with another category";
}

}  // namespace train
