/*
 * Reads a labels table and sorts its rows into labels and counts of what was left out. ReadLabels
 * loads the text and hands it to ParseLabels, which runs parseLabels and turns a failed allocation
 * into an error. parseLabels finds out which optional columns the header has, requests just those
 * from Table, then walks the rows: a row becomes a Label or adds to one of unreviewed, possible
 * and unknown. ReviewNote and SkipNote put those counts into words.
 */
#include "results/labels.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "base/csv_reader.h"
#include "base/fs.h"
#include "base/path.h"
#include "results/category.h"
#include "results/columns.h"
#include "results/image_path.h"
#include "results/review_columns.h"
#include "results/table.h"

namespace results {
namespace {

// The result is a view into s, so it must not outlive the text behind s. Text of white space alone
// gives an empty view.
std::string_view trim(std::string_view s) {
  const std::string_view space = " \t\r\n\v\f";
  const size_t a = s.find_first_not_of(space);
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(space);
  return s.substr(a, b - a + 1);
}

constexpr std::string_view kReviewed = kReviewColumnNames[0];
constexpr std::string_view kSnr = "SNR";  // roost-synth's labels carry it
constexpr std::string_view kScene = "Scene", kLevel = "Level";  // and its ladder these

// The field as a number; none when it is empty or not wholly a number.
std::optional<double> number(std::string_view field) {
  // The copy gives strtod the terminating zero that a view need not have.
  const std::string text(trim(field));
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it can't use, so "14.5 dB" ends early and is refused.
  // Empty text needs its own test, since there the end equals the start.
  if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

// Whether the header record (the first one with a field that is not empty)
// names the column; false for text that does not read as CSV, which the
// table reader then refuses with its own message.
bool hasColumn(std::string_view text, std::string_view name) {
  base::CsvReader reader(text);
  base::CsvRecord record;
  for (;;) {
    auto more = reader.Next(&record);
    if (!more || !*more) return false;
    bool blank = true;
    // A record such as "," has only empty fields and counts as blank too.
    for (const std::string& f : record) blank = blank && f.empty();
    if (blank) continue;
    for (const std::string& f : record) {
      if (trim(f) == name) return true;
    }
    return false;
  }
}

}  // namespace

std::optional<Targets> TargetsOf(std::string_view category) {
  const std::optional<Category> c = ParseCategory(trim(category));
  if (!c) return std::nullopt;
  return TargetsOf(*c);
}

namespace {

base::Result<Labels> parseLabels(std::string_view text, std::string_view images) {
  // The order here fixes the column numbers passed to Field below: Folder 0, Filename 1, Category
  // 2, and Reviewed 3 when present. A new optional column must go after these.
  std::vector<std::string_view> wanted = {kColumnNames[kFolder],
                                          kColumnNames[kFilename],
                                          kColumnNames[kCategory]};
  Labels labels;
  labels.reviewed_column = hasColumn(text, kReviewed);
  const bool has_snr = hasColumn(text, kSnr);
  if (labels.reviewed_column) wanted.push_back(kReviewed);
  // The size before the push is the index the column will get: 4 after Reviewed, 3 without it.
  // Without an SNR column the index is not used.
  const size_t snr_col = wanted.size();
  if (has_snr) wanted.push_back(kSnr);
  // Scene and Level count only as a pair; a table with just one of them is read as having neither.
  const bool has_ladder = hasColumn(text, kScene) && hasColumn(text, kLevel);
  const size_t scene_col = wanted.size();
  if (has_ladder) wanted.insert(wanted.end(), {kScene, kLevel});
  auto table = Table::Parse(text, wanted);
  if (!table) return base::Fail("labels: " + table.error().message);
  for (size_t i = 0; i < table->size(); i++) {
    bool confirmed = false;
    // This test comes before the category is looked at, so an undecided row with a "Possible"
    // category adds to unreviewed alone.
    if (labels.reviewed_column) {
      const std::string_view reviewed = trim(table->Field(i, 3));
      if (reviewed != kConfirmed && reviewed != kCorrected) {
        labels.unreviewed++;
        continue;
      }
      confirmed = reviewed == kConfirmed;
    }
    const std::string_view category = trim(table->Field(i, 2));
    std::optional<Targets> targets = TargetsOf(category);
    if (!targets) {
      // TargetsOf gives none both for an open category and for unknown text, so the text is parsed
      // again to tell which count the row belongs to.
      const std::optional<Category> c = ParseCategory(category);
      if (c && IsPossible(*c)) {
        labels.possible++;
      } else {
        labels.unknown++;
      }
      continue;
    }
    // Counted only once the category has proved to be a label, so confirmed plus corrected equals
    // the number of items. A confirmed "Possible LT" row adds to possible instead.
    if (labels.reviewed_column) (confirmed ? labels.confirmed : labels.corrected)++;
    const std::string_view folder = table->Field(i, 0), filename = table->Field(i, 1);
    Label label;
    label.path = ImagePath(images, folder, filename);
    label.folder = std::string(folder);
    label.name = folder.empty() ? std::string(filename)
                                : std::string(folder) + "/" + std::string(filename);
    label.category = std::string(category);
    label.targets = *targets;
    if (has_snr) label.snr_db = number(table->Field(i, snr_col)).value_or(label.snr_db);
    if (has_ladder) {
      const std::optional<double> scene = number(table->Field(i, scene_col));
      // 9e15 is just under 2^53 (about 9.007e15), up to which a double holds each whole number
      // exactly, so the cast neither rounds nor overflows. strtod also reads "nan" and "inf": the
      // first fails the equality, the second the bound. A scene of 7.5 stays none, but its row is
      // kept.
      if (scene && *scene == std::floor(*scene) && std::fabs(*scene) < 9e15) {
        label.scene = static_cast<int64_t>(*scene);
      }
      // Level sits right after Scene because the two were inserted together.
      label.level_db = number(table->Field(i, scene_col + 1)).value_or(label.level_db);
    }
    labels.items.push_back(std::move(label));
  }
  return labels;
}

}  // namespace

base::Result<Labels> ParseLabels(std::string_view text, std::string_view images) {
  try {
    return parseLabels(text, images);
  } catch (const std::bad_alloc&) {
    return base::Fail("labels: out of memory for the labels");
  }
}

base::Result<Labels> ReadLabels(const std::string& path, const std::string& images) {
  auto text = ReadTableText(path);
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
  // Unreviewed rows are not considered here, since ReviewNote reports them.
  if (labels.possible == 0 && labels.unknown == 0) return "";
  return "skipped " + std::to_string(labels.possible + labels.unknown) + " rows: " +
         std::to_string(labels.possible) + " with a \"Possible\" category, " +
         std::to_string(labels.unknown) + " with another category";
}

}  // namespace results
