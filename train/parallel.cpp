/*
 * Shares indices among threads through one atomic counter, or runs them in order on the calling
 * thread.
 */
#include "train/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace train {

int Workers(int requested) {
  if (requested > 0) return requested;
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

void ParallelFor(int64_t n, int workers, const std::function<void(int64_t i, int worker)>& body) {
  if (workers <= 1 || n <= 1) {
    for (int64_t i = 0; i < n; i++) body(i, 0);
    return;
  }
  std::atomic<int64_t> next{0};
  std::vector<std::thread> threads;
  const int count = static_cast<int>(std::min<int64_t>(workers, n));
  threads.reserve(static_cast<size_t>(count));
  for (int w = 0; w < count; w++) {
    threads.emplace_back([&, w] {
      // Each increment hands out an index once, so a worker with quick items simply takes more.
      for (int64_t i = next++; i < n; i = next++) body(i, w);
    });
  }
  // The threads use next and body by reference, so all must end before returning.
  for (std::thread& t : threads) t.join();
}

}  // namespace train
