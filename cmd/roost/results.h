// The results table and the per-category summary.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cmd/roost/row.h"
#include "nn/model.h"

namespace roost {

// "Yes" when p >= yes, else "No" when p < no, else "Possible" (NaN included).
std::string_view band(float p, std::array<float, 2> no_yes);

// The category of the three verdicts ("Both", "LT", "ST", "Bat",
// "Possible LT+ST", "Possible LT", "Possible ST", "Possible bat", "Non-bat").
std::string_view category(std::string_view lt, std::string_view st, std::string_view bat);

// "Yes" if any verdict is "Yes", "No" if all are "No", else "Possible".
std::string_view batCall(std::string_view lt, std::string_view st, std::string_view bat);

// Writes the table for files[i] / rows[i], prints the summary and the
// "wrote PATH" line, and fails when a write failed or any file was not read.
base::Status write(const std::string& results_path, const std::string& folder,
                   const std::vector<std::string>& files, const nn::Model& model,
                   const std::vector<row>& rows);

}  // namespace roost
