// Classifying every image below the folder on one worker per logical
// processor, then writing the results.
#pragma once

#include <string>

#include "base/error.h"
#include "cmd/roost/row.h"
#include "nn/model.h"

namespace roost {

// Read, Normalise and Forward for one file.
row classify(const nn::Model& model, const std::string& path);

// The logical processors available to this process, counted from its CPU
// affinity; at least 1.
int workerCount();

// Scan, announce, classify on workerCount() threads with progress, write.
base::Status batch(const nn::Model& model, const std::string& folder,
                   const std::string& results_path);

}  // namespace roost
