#include "base/processors.h"

#include <gtest/gtest.h>

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace base {
namespace {

TEST(ProcessorsTest, AtLeastOne) { EXPECT_GE(LogicalProcessors(), 1); }

TEST(ProcessorsTest, NoMoreThanTheMachineHas) {
  const unsigned hardware = std::thread::hardware_concurrency();
  if (hardware > 0) {
    EXPECT_LE(LogicalProcessors(), static_cast<int>(hardware));
  }
}

#ifndef _WIN32
// Narrowing the affinity mask narrows the count; run in a thread of its own
// so that the rest of the test binary keeps its processors.
TEST(ProcessorsTest, FollowsTheAffinityMask) {
  int seen = 0;
  std::thread([&] {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    int first = -1;
    for (int i = 0; i < CPU_SETSIZE && first < 0; ++i) {
      if (CPU_ISSET(i, &set)) first = i;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return;
    seen = LogicalProcessors();
  }).join();
  EXPECT_EQ(seen, 1);
}
#else
TEST(ProcessorsTest, FollowsTheAffinityMask) {
  DWORD_PTR process_mask = 0, system_mask = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask));
  const DWORD_PTR lowest = process_mask & (~process_mask + 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), lowest));
  const int seen = LogicalProcessors();
  SetProcessAffinityMask(GetCurrentProcess(), process_mask);
  EXPECT_EQ(seen, 1);
}
#endif

}  // namespace
}  // namespace base
