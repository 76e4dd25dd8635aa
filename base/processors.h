// How many logical processors this process may run on.
#pragma once

namespace base {

// The processors in the process's affinity mask (on Windows, the system's
// count when that mask is empty or cannot be read); at least 1.
int LogicalProcessors();

}  // namespace base
