// Training labels in the form of roost's own results table: the "Folder",
// "Filename" and "Category" columns, found by their header names in any
// order; other columns are ignored. So a results table whose categories have
// been corrected by hand is a labels file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace train {

// Targets of the outputs LT, ST and Bat.
using Targets = std::array<float, 3>;

// "LT" 1 0 1, "ST" 0 1 1, "Both" 1 1 1, "Bat" 0 0 1, "Non-bat" 0 0 0; none
// for anything else (the "Possible ..." categories included). White space
// around the text is ignored; letter case is not.
std::optional<Targets> TargetsOf(std::string_view category);

struct Label {
  std::string path;  // the labels file's folder, Folder and Filename joined
  Targets targets{};
};

struct Labels {
  std::vector<Label> items;
  int64_t possible = 0;  // rows skipped for a "Possible ..." category
  int64_t unknown = 0;   // rows skipped for any other category text
};

// Parses the text of a labels file that lives in folder dir. Fails when a
// column is missing or a row is shorter than the columns it needs; blank
// lines are skipped. Messages start with "labels: ".
base::Result<Labels> ParseLabels(std::string_view text, std::string_view dir);

// Reads and parses the file at path.
base::Result<Labels> ReadLabels(const std::string& path);

// One line about the skipped rows, or "" when none was skipped.
std::string SkipNote(const Labels& labels);

}  // namespace train
