#include "base/in_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace base {
namespace {

// Items made ready on many threads in a shuffled order: each step once, in
// order, never two at once, and all of them by the time the threads end.
TEST(InOrderTest, EveryItemOnceInOrder) {
  for (int threads : {1, 4, 16}) {
    SCOPED_TRACE(threads);
    constexpr int64_t kItems = 20000;
    std::vector<int64_t> order(kItems);
    std::iota(order.begin(), order.end(), 0);
    // Shuffled within windows, as workers finish near their list position.
    std::mt19937 rng(static_cast<unsigned>(threads));
    for (int64_t at = 0; at < kItems; at += 64) {
      std::shuffle(order.begin() + at, order.begin() + std::min(at + 64, kItems), rng);
    }
    std::vector<int64_t> stepped;
    std::atomic<int> inside{0}, overlaps{0};
    std::vector<int> payload(kItems, 0);
    int64_t wrong_payload = 0;
    InOrder in_order(kItems, [&](int64_t i) {
      if (inside.fetch_add(1) != 0) ++overlaps;
      // What the thread that made i ready wrote before Ready is seen here.
      if (payload[static_cast<size_t>(i)] != static_cast<int>(i) + 1) ++wrong_payload;
      stepped.push_back(i);
      inside.fetch_sub(1);
    });
    std::atomic<int64_t> cursor{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (int64_t k; (k = cursor.fetch_add(1)) < kItems;) {
          const int64_t i = order[static_cast<size_t>(k)];
          payload[static_cast<size_t>(i)] = static_cast<int>(i) + 1;
          in_order.Ready(i);
        }
      });
    }
    for (std::thread& t : pool) t.join();
    EXPECT_EQ(in_order.Done(), kItems);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(wrong_payload, 0);
    ASSERT_EQ(stepped.size(), static_cast<size_t>(kItems));
    for (int64_t i = 0; i < kItems; ++i) ASSERT_EQ(stepped[static_cast<size_t>(i)], i);
  }
}

// An item whose predecessor is not ready waits for it; nothing runs early.
TEST(InOrderTest, WaitsForTheNextInLine) {
  std::vector<int64_t> stepped;
  InOrder in_order(4, [&](int64_t i) { stepped.push_back(i); });
  in_order.Ready(2);
  in_order.Ready(1);
  EXPECT_EQ(in_order.Done(), 0);
  EXPECT_TRUE(stepped.empty());
  in_order.Ready(0);
  EXPECT_EQ(stepped, (std::vector<int64_t>{0, 1, 2}));
  in_order.Ready(3);
  EXPECT_EQ(in_order.Done(), 4);
}

}  // namespace
}  // namespace base
