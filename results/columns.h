// The twelve columns of roost's results table, in the order it writes them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace results {

enum Column : std::size_t {
  kFolder,
  kFilename,
  kCategory,
  kLt,
  kSt,
  kPLt,
  kPSt,
  kLayout,
  kProblem,
  kModel,
  kBat,
  kPBat,
};

inline constexpr std::size_t kColumnCount = 12;

// The header record; kColumnNames[c] names column c.
inline constexpr std::array<std::string_view, kColumnCount> kColumnNames = {
    "Folder", "Filename", "Category", "LT",      "ST",  "p_LT",
    "p_ST",   "Layout",   "Problem",  "Model",   "Bat", "p_Bat"};

}  // namespace results
