#include "base/processors.h"

#include <gtest/gtest.h>

#include "tests/support/affinity.h"

namespace base {
namespace {

// The count is the affinity mask's, not the machine's: whole, narrowed to
// two processors and to one.
TEST(ProcessorsTest, FollowsTheAffinityMask) {
  const int all = testing_support::ProcessorsInMask();
  ASSERT_GE(all, 1);
  EXPECT_EQ(LogicalProcessors(), all);
  for (int count : {1, 2}) {
    SCOPED_TRACE(count);
    int seen = 0;
    if (!testing_support::WithProcessors(count, [&] { seen = LogicalProcessors(); })) {
      if (count > all) continue;  // a machine of one processor
      FAIL() << "could not narrow the affinity mask";
    }
    EXPECT_EQ(seen, count);
  }
}

}  // namespace
}  // namespace base
