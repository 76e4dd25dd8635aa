/*
 * Tests the blocking hand-off of indices between threads: one case sends 2000 indices to 1, 3 and
 * 8 takers and checks that each arrives exactly once, the other that a closed empty queue keeps
 * answering with nothing.
 */
#include "base/job_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace base {
namespace {

TEST(JobQueueTest, EveryIndexTakenOnceInOrder) {
  constexpr size_t kJobs = 2000;
  for (int takers : {1, 3, 8}) {
    JobQueue queue;
    std::vector<std::vector<size_t>> per_taker(takers);
    std::vector<std::thread> threads;
    for (int t = 0; t < takers; ++t) {
      threads.emplace_back([&, t] {
        while (auto i = queue.Take()) per_taker[t].push_back(*i);
      });
    }
    // The takers have to be started before this loop, since each Send blocks until some thread has
    // taken its index.
    for (size_t i = 0; i < kJobs; ++i) queue.Send(i);
    queue.Close();
    for (auto& thread : threads) thread.join();

    std::vector<int> seen(kJobs, 0);
    for (const auto& taken : per_taker) {
      // One taker sees rising indices: the queue hands them out in order.
      for (size_t k = 1; k < taken.size(); ++k) EXPECT_LT(taken[k - 1], taken[k]);
      for (size_t i : taken) ++seen[i];
    }
    for (size_t i = 0; i < kJobs; ++i) EXPECT_EQ(seen[i], 1) << "index " << i << ", " << takers;
  }
}

TEST(JobQueueTest, ClosedEmptyQueueEndsEveryTaker) {
  JobQueue queue;
  queue.Close();
  EXPECT_FALSE(queue.Take());
  EXPECT_FALSE(queue.Take());
}

}  // namespace
}  // namespace base
