// Running independent items on all cores. Which worker takes which item
// varies from run to run, so callers write each item's result to its own slot.
#pragma once

#include <cstdint>
#include <functional>

namespace train {

// requested if above 0, else the number of logical processors (at least 1).
int Workers(int requested);

// Calls body(i, worker) once for every i in [0, n), on `workers` threads;
// worker is in [0, workers) and no two calls with the same worker overlap.
void ParallelFor(int64_t n, int workers, const std::function<void(int64_t i, int worker)>& body);

}  // namespace train
