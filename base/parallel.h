// Running independent items on a pool of worker threads. Which worker takes
// which item varies from run to run, so callers write each item's result to
// its own slot.
#pragma once

#include <cstdint>
#include <functional>

#include "base/error.h"

namespace base {

// requested when above 0, else LogicalProcessors(): the processors of the
// process's affinity mask, so a run under taskset or in a container's CPU
// set starts no more threads than it may use.
int Workers(int requested);

// Starts `workers` threads (at least 1) and calls body(i, worker) once for
// every i in [0, n) on them; returns once every call has returned. Once
// every thread has started, each worker takes the next index in increasing
// order from a shared counter when it is free, so at most one item per
// worker is in progress and each worker sees rising indices; workers left
// without an index leave. worker is in [0, workers) and no two calls with
// the same worker overlap.
//
// A body that throws std::bad_alloc stops the workers at their next item
// and the call fails with "out of memory"; the indices not yet taken are then
// never run. When the system refuses a thread, the ones already started
// share the work. Returns how many ran (all at once), or fails with
// "start workers: <reason>" when not one could be started; body is then
// never called. With n 0 nothing is started and 0 is returned.
Result<int> ParallelFor(int64_t n, int workers,
                        const std::function<void(int64_t i, int worker)>& body);

}  // namespace base
