// Start-up: the weights, the model's outputs and the folder, then the batch.
#pragma once

#include <string>

#include "base/error.h"

namespace roost {

// folder as typed, the results path already defaulted, and the weights path
// (empty for the default model).
base::Status run(const std::string& folder, const std::string& results_path,
                 const std::string& weights_path);

}  // namespace roost
