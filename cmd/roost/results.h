// The results table and the per-category summary; the rules of its
// verdicts, categories and columns are those of results/.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cmd/roost/row.h"
#include "nn/model.h"

namespace roost {

// Writes the table for files[i] / rows[i], prints the summary and the
// "wrote PATH" line, and fails when a write failed or any file was not read.
base::Status write(const std::string& results_path, const std::string& folder,
                   const std::vector<std::string>& files, const nn::Model& model,
                   const std::vector<row>& rows);

}  // namespace roost
