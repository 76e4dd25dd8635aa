#include "train/labels.h"

#include <algorithm>
#include <utility>

#include "base/csv_reader.h"
#include "base/fs.h"
#include "base/path.h"

namespace train {
namespace {

std::string_view trim(std::string_view s) {
  const std::string_view space = " \t\r\n\v\f";
  const size_t a = s.find_first_not_of(space);
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(space);
  return s.substr(a, b - a + 1);
}

bool blank(const base::CsvRecord& r) {
  for (const std::string& f : r) {
    if (!f.empty()) return false;
  }
  return true;
}

}  // namespace

std::optional<Targets> TargetsOf(std::string_view category) {
  const std::string_view c = trim(category);
  if (c == "LT") return Targets{1, 0, 1};
  if (c == "ST") return Targets{0, 1, 1};
  if (c == "Both") return Targets{1, 1, 1};
  if (c == "Bat") return Targets{0, 0, 1};
  if (c == "Non-bat") return Targets{0, 0, 0};
  return std::nullopt;
}

base::Result<Labels> ParseLabels(std::string_view text, std::string_view dir) {
  auto records = base::ParseCsv(text);
  if (!records) return base::Fail("labels: " + records.error().message);
  size_t first = 0;
  while (first < records->size() && blank((*records)[first])) first++;
  if (first == records->size()) return base::Fail("labels: no header record");
  const base::CsvRecord& header = (*records)[first];
  constexpr const char* kNames[] = {"Folder", "Filename", "Category"};
  size_t col[3];
  for (int k = 0; k < 3; k++) {
    col[k] = header.size();
    for (size_t i = 0; i < header.size(); i++) {
      if (trim(header[i]) == kNames[k]) {
        col[k] = i;
        break;
      }
    }
    if (col[k] == header.size()) {
      return base::Fail(std::string("labels: no \"") + kNames[k] + "\" column");
    }
  }
  const size_t need = std::max({col[0], col[1], col[2]}) + 1;

  Labels labels;
  for (size_t r = first + 1; r < records->size(); r++) {
    const base::CsvRecord& rec = (*records)[r];
    if (blank(rec)) continue;
    if (rec.size() < need) {
      return base::Fail("labels: record " + std::to_string(r + 1) + " has " +
                        std::to_string(rec.size()) + " fields, want at least " +
                        std::to_string(need));
    }
    const std::string_view category = trim(rec[col[2]]);
    std::optional<Targets> targets = TargetsOf(category);
    if (!targets) {
      if (category.starts_with("Possible")) {
        labels.possible++;
      } else {
        labels.unknown++;
      }
      continue;
    }
    labels.items.push_back(
        Label{base::Join(dir, base::Join(rec[col[0]], rec[col[1]])), *targets});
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
