// Training labels in the form of roost's own results table: the "Folder",
// "Filename" and "Category" columns, found by their header names in any
// order. So a results table whose categories have been corrected by hand is
// a labels file. Two more columns are read when present: "Reviewed", which
// the review page's export adds (only rows a person confirmed or corrected
// are then labels), "SNR", which roost-synth's labels carry, and "Scene" and
// "Level", which its loudness ladder adds (one scene drawn at several
// levels). Every tool that reads labels (the trainer, roost-eval) reads them
// here.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "results/category.h"

namespace results {

// The targets of a label's text: results::TargetsOf its category, with white
// space around the text ignored (letter case is not); none for the
// "Possible ..." categories and any other text.
std::optional<Targets> TargetsOf(std::string_view category);

struct Label {
  std::string path;      // the images folder, Folder and Filename joined
  std::string folder;    // the row's Folder, as written
  std::string name;      // Folder and Filename joined with "/", for reports
  std::string category;  // "LT", "ST", "Both", "Bat" or "Non-bat"
  Targets targets{};
  double snr_db = std::numeric_limits<double>::quiet_NaN();  // NaN without an SNR column
  // A ladder's scene and level (dB); none and NaN without those columns or
  // where the field is no number.
  std::optional<int64_t> scene;
  double level_db = std::numeric_limits<double>::quiet_NaN();
};

struct Labels {
  std::vector<Label> items;
  int64_t possible = 0;  // rows skipped for a "Possible ..." category
  int64_t unknown = 0;   // rows skipped for any other category text
  // With a "Reviewed" column: the rows a person confirmed or corrected, and
  // those left out because nobody did (an empty or any other Reviewed text).
  bool reviewed_column = false;
  int64_t confirmed = 0;
  int64_t corrected = 0;
  int64_t unreviewed = 0;
};

// Parses the text of a labels file whose Folder and Filename are relative to
// the folder images. Fails when a column is missing or a row is shorter than
// the columns it needs; blank lines are skipped. Messages start with
// "labels: ".
base::Result<Labels> ParseLabels(std::string_view text, std::string_view images);

// Reads and parses the file at path; images "" means the file's own folder.
base::Result<Labels> ReadLabels(const std::string& path, const std::string& images = "");

// One line about which rows were taken: those a person confirmed and
// corrected, or all of them for a table without a "Reviewed" column.
std::string ReviewNote(const Labels& labels);

// One line about the skipped rows, or "" when none was skipped.
std::string SkipNote(const Labels& labels);

}  // namespace results
