#include "base/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace base {
namespace {

TEST(MemoryBudgetTest, MoreThanTheWholeIsRefusedAtOnce) {
  MemoryBudget budget(100);
  EXPECT_FALSE(budget.Take(101));
  EXPECT_TRUE(budget.Take(100));
  budget.Give(100);
  EXPECT_TRUE(budget.Take(60));
  EXPECT_TRUE(budget.Take(40));
}

// A request waits until enough has been given back.
TEST(MemoryBudgetTest, RequestWaitsForWhatItNeeds) {
  MemoryBudget budget(100);
  ASSERT_TRUE(budget.Take(70));
  std::atomic<bool> taken{false};
  std::thread large([&] {
    EXPECT_TRUE(budget.Take(80));
    taken = true;
    budget.Give(80);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(taken.load());  // 70 + 80 do not fit in 100, however long it waits
  budget.Give(70);
  large.join();
  EXPECT_TRUE(taken.load());
  EXPECT_TRUE(budget.Take(100));  // everything was given back
}

TEST(MemoryBudgetTest, ImageBudgetIsAShareOfTheMachine) {
  const int64_t bytes = ImageMemoryBudget();
  EXPECT_GT(bytes, int64_t{64} << 20);
  EXPECT_LT(bytes, int64_t{1} << 50);
}

}  // namespace
}  // namespace base
