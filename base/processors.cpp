#include "base/processors.h"

#ifdef _WIN32
#include <windows.h>

#include <bit>
#else
#include <sched.h>
#include <unistd.h>
#endif

namespace base {

#ifdef _WIN32

namespace {

// Every active processor of every processor group.
int systemProcessors() {
  const DWORD all = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (all > 0) return static_cast<int>(all);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<int>(info.dwNumberOfProcessors);
}

}  // namespace

int LogicalProcessors() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  int n = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    n = std::popcount(static_cast<unsigned long long>(process_mask));
    // A mask covers one processor group of at most 64. An unrestricted
    // process on a machine with several groups may use them all.
    if (process_mask == system_mask && GetActiveProcessorGroupCount() > 1) n = systemProcessors();
  } else {
    n = systemProcessors();
  }
  return n > 0 ? n : 1;
}

#else

int LogicalProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    n = CPU_COUNT(&set);
  } else {
    // More processors than a cpu_set_t holds, or no affinity call: what is
    // online.
    n = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  }
  return n > 0 ? n : 1;
}

#endif

}  // namespace base
