/*
 * Counts the processors the caller may run on, and runs a callback while that set is cut down to
 * its lowest-numbered members. The Windows half changes the mask of the whole process and puts it
 * back once the callback returns; the other half changes only a short-lived thread, so it has
 * nothing to restore. In both, a failure to narrow to exactly the wanted count returns false
 * before the callback is reached.
 */
#include "tests/support/affinity.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <bit>
#else
#include <sched.h>
#endif

namespace testing_support {

#ifdef _WIN32

int ProcessorsInMask() {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return 0;
  return std::popcount(static_cast<unsigned long long>(process_mask));
}

bool WithProcessors(int count, const std::function<void()>& fn) {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return false;
  DWORD_PTR narrowed = 0, rest = process_mask;
  for (int i = 0; i < count && rest != 0; ++i) {
    // Isolates the lowest set bit, as ~rest + 1 is rest negated: 0b1100 gives 0b0100, leaving
    // 0b1000 for the next turn.
    const DWORD_PTR lowest = rest & (~rest + 1);
    narrowed |= lowest;
    rest &= ~lowest;
  }
  if (std::popcount(static_cast<unsigned long long>(narrowed)) != count) return false;
  if (!SetProcessAffinityMask(GetCurrentProcess(), narrowed)) return false;
  fn();
  SetProcessAffinityMask(GetCurrentProcess(), process_mask);
  return true;
}

#else

int ProcessorsInMask() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return CPU_COUNT(&set);
}

bool WithProcessors(int count, const std::function<void()>& fn) {
  bool ran = false;
  // join() comes before the return, so the locals captured by reference outlive the thread and ran
  // is settled when read.
  std::thread([&] {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    int taken = 0;
    for (int i = 0; i < CPU_SETSIZE && taken < count; ++i) {
      if (CPU_ISSET(i, &set)) {
        CPU_SET(i, &narrowed);
        ++taken;
      }
    }
    if (taken != count || sched_setaffinity(0, sizeof narrowed, &narrowed) != 0) return;
    fn();
    ran = true;
  }).join();
  return ran;
}

#endif

}  // namespace testing_support
