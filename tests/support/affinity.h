// Running a piece of a test with fewer processors in the affinity mask, to
// see that counts of processors and of worker threads follow the mask.
#pragma once

#include <functional>

namespace testing_support {

// How many processors our affinity mask holds.
int ProcessorsInMask();

// Runs fn with the affinity mask narrowed to the first `count` processors of
// ours and returns true; false (fn not run) when the mask holds fewer or
// cannot be narrowed. On Linux fn runs on a thread of its own, whose mask
// the threads it starts inherit, so the rest of the test binary keeps its
// processors; on Windows the process's mask is narrowed for the call and
// then restored.
bool WithProcessors(int count, const std::function<void()>& fn);

}  // namespace testing_support
