// Classifying every image below the folder on one worker per logical
// processor, then writing the results.
#pragma once

#include <string>

#include "base/error.h"
#include "base/memory_budget.h"
#include "cmd/roost/row.h"
#include "nn/model.h"

namespace roost {

// Read, Normalise and Forward for one file. The image's two pixel arrays are
// taken from the budget, when there is one, for as long as they live; an
// image larger than the whole budget, and any allocation that fails, is the
// error "out of memory for an image of N time steps" in the row.
row classify(const nn::Model& model, const std::string& path,
             base::MemoryBudget* budget = nullptr);

// The logical processors available to this process, counted from its CPU
// affinity; at least 1.
int workerCount();

// Scan, announce, classify on workerCount() threads with progress, write.
base::Status batch(const nn::Model& model, const std::string& folder,
                   const std::string& results_path);

}  // namespace roost
