#include "base/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/affinity.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace base {
namespace {

// Every index once, on the asked number of workers, no worker running two
// items at once, and each worker's indices rising.
TEST(ParallelForTest, EveryIndexOnceOnItsWorkers) {
  constexpr int64_t kItems = 1000;
  for (int workers : {1, 3, 8}) {
    SCOPED_TRACE(workers);
    std::vector<std::atomic<int>> calls(kItems);
    std::vector<std::atomic<bool>> busy(static_cast<size_t>(workers));
    std::vector<std::vector<int64_t>> taken(static_cast<size_t>(workers));
    std::atomic<int> overlaps{0}, out_of_range{0};
    auto ran = ParallelFor(kItems, workers, [&](int64_t i, int w) {
      if (w < 0 || w >= workers) {
        ++out_of_range;
        return;
      }
      if (busy[static_cast<size_t>(w)].exchange(true)) ++overlaps;
      ++calls[static_cast<size_t>(i)];
      taken[static_cast<size_t>(w)].push_back(i);
      busy[static_cast<size_t>(w)] = false;
    });
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(*ran, workers);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(out_of_range, 0);
    for (int64_t i = 0; i < kItems; ++i) EXPECT_EQ(calls[static_cast<size_t>(i)], 1) << i;
    for (const auto& t : taken) {
      for (size_t k = 1; k < t.size(); ++k) EXPECT_LT(t[k - 1], t[k]);
    }
  }
}

TEST(ParallelForTest, NothingToDo) {
  bool called = false;
  auto ran = ParallelFor(0, 4, [&](int64_t, int) { called = true; });
  ASSERT_TRUE(ran);
  EXPECT_EQ(*ran, 0);
  EXPECT_FALSE(called);
}

// Workers(0) and so the pool follow the affinity mask, as under taskset.
TEST(ParallelForTest, AllProcessorsMeansThoseOfTheAffinityMask) {
  EXPECT_EQ(Workers(0), testing_support::ProcessorsInMask());
  EXPECT_EQ(Workers(5), 5);
  if (testing_support::ProcessorsInMask() < 2) GTEST_SKIP() << "one processor";
  int workers = 0;
  Result<int> ran = 0;
  std::mutex mu;
  std::set<int> seen;
  ASSERT_TRUE(testing_support::WithProcessors(2, [&] {
    workers = Workers(0);
    ran = ParallelFor(64, workers, [&](int64_t, int w) {
      std::lock_guard lock(mu);
      seen.insert(w);
    });
  }));
  EXPECT_EQ(workers, 2);
  ASSERT_TRUE(ran);
  EXPECT_EQ(*ran, 2);
  EXPECT_LE(seen.size(), 2u);
}

#if !defined(_WIN32) && !defined(__SANITIZE_THREAD__)
// In a child running as a user of its own with at most `tasks` tasks
// (threads included), the outcome of the pool with 8 workers on 100 items:
// "ran N, did M" or the error. The limit binds only users without
// privileges, so the child leaves root first.
std::string underTaskLimit(rlim_t tasks) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string out = "could not drop root";
    const uid_t uid = 60000 + static_cast<uid_t>(getpid() % 5000);
    const rlimit limit{tasks, tasks};
    if (setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0 &&
        setrlimit(RLIMIT_NPROC, &limit) == 0) {
      std::atomic<int> done{0};
      auto ran = ParallelFor(100, 8, [&](int64_t, int) { ++done; });
      out = ran ? "ran " + std::to_string(*ran) + ", did " + std::to_string(done.load())
                : ran.error().message;
    }
    if (write(fds[1], out.data(), out.size()) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return out;
}

// The system refusing threads: the ones that started do all the work; none
// at all is an error, not an abort.
TEST(ParallelForTest, StartsWhatThreadsItCan) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the child as a user of its own";
  EXPECT_EQ(underTaskLimit(3), "ran 2, did 100");
  EXPECT_EQ(underTaskLimit(1), "start workers: resource temporarily unavailable");
}
#endif

}  // namespace
}  // namespace base
