#include "train/labels.h"

#include <algorithm>
#include <cstdlib>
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

base::Result<Labels> ParseLabels(std::string_view text, std::string_view images) {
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
  // Optional columns; header.size() when absent.
  auto optional = [&](std::string_view name) {
    for (size_t i = 0; i < header.size(); i++) {
      if (trim(header[i]) == name) return i;
    }
    return header.size();
  };
  const size_t reviewed_col = optional("Reviewed");
  const size_t snr_col = optional("SNR");
  const size_t need = std::max({col[0], col[1], col[2]}) + 1;

  Labels labels;
  labels.reviewed_column = reviewed_col < header.size();
  for (size_t r = first + 1; r < records->size(); r++) {
    const base::CsvRecord& rec = (*records)[r];
    if (blank(rec)) continue;
    if (rec.size() < need) {
      return base::Fail("labels: record " + std::to_string(r + 1) + " has " +
                        std::to_string(rec.size()) + " fields, want at least " +
                        std::to_string(need));
    }
    bool confirmed = false;
    if (labels.reviewed_column) {
      const std::string_view reviewed =
          reviewed_col < rec.size() ? trim(rec[reviewed_col]) : std::string_view();
      if (reviewed != "confirmed" && reviewed != "corrected") {
        labels.unreviewed++;
        continue;
      }
      confirmed = reviewed == "confirmed";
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
    if (labels.reviewed_column) (confirmed ? labels.confirmed : labels.corrected)++;
    Label label;
    label.path = base::Join(images, base::Join(rec[col[0]], rec[col[1]]));
    label.folder = rec[col[0]];
    label.name = rec[col[0]].empty() ? rec[col[1]] : rec[col[0]] + "/" + rec[col[1]];
    label.category = std::string(category);
    label.targets = *targets;
    if (snr_col < rec.size()) {
      const std::string snr(trim(rec[snr_col]));
      char* end = nullptr;
      const double v = std::strtod(snr.c_str(), &end);
      if (!snr.empty() && end == snr.c_str() + snr.size()) label.snr_db = v;
    }
    labels.items.push_back(std::move(label));
  }
  return labels;
}

base::Result<Labels> ReadLabels(const std::string& path, const std::string& images) {
  auto text = base::ReadFile(path);
  if (!text) return base::Fail(std::move(text.error()));
  return ParseLabels(*text, images.empty() ? base::Split(path).first : images);
}

std::string ReviewNote(const Labels& labels) {
  if (!labels.reviewed_column) {
    return "no \"Reviewed\" column: every row is taken as a label (" +
           std::to_string(labels.items.size()) + " rows)";
  }
  return "\"Reviewed\" column: training on the rows a person decided, " +
         std::to_string(labels.confirmed) + " confirmed and " +
         std::to_string(labels.corrected) + " corrected; left out " +
         std::to_string(labels.unreviewed) + " unreviewed rows";
}

std::string SkipNote(const Labels& labels) {
  if (labels.possible == 0 && labels.unknown == 0) return "";
  return "skipped " + std::to_string(labels.possible + labels.unknown) + " rows: " +
         std::to_string(labels.possible) + " with a \"Possible\" category, " +
         std::to_string(labels.unknown) + " with another category";
}

}  // namespace train
