// The two columns a reviewed table (roost-review's export) adds after
// roost's twelve, and the texts of the "Reviewed" column. A table without
// them is a plain results table, or one corrected in a spreadsheet.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace results {

inline constexpr std::array<std::string_view, 2> kReviewColumnNames = {"Reviewed", "Note"};

// "Reviewed": empty when no person looked at the line, "confirmed" when a
// person kept the machine's category, "corrected" when a person chose
// another one (the Category column then holds the person's choice).
inline constexpr std::string_view kConfirmed = "confirmed";
inline constexpr std::string_view kCorrected = "corrected";

}  // namespace results
