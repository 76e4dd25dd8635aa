#include "base/parallel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <cstddef>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/processors.h"

namespace base {

int Workers(int requested) { return requested > 0 ? requested : LogicalProcessors(); }

Result<int> ParallelFor(int64_t n, int workers,
                        const std::function<void(int64_t i, int worker)>& body) {
  if (n <= 0) return 0;
  if (workers < 1) workers = 1;
  // Each worker takes the next index from one counter, so the indices go
  // out in list order without a hand-off through the calling thread, whose
  // wake-ups kept workers waiting between items.
  std::atomic<int64_t> next{0};
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(workers));
  std::string refusal;
  // A body that runs out of memory ends the loop with an error instead of
  // the process: the other workers stop at their next item.
  std::atomic<bool> out_of_memory{false};
  // No worker takes an item before the pool is complete: a worker that ran
  // out of items and left would no longer count against the system's limit
  // of threads, so one more could start in its place, and how many ran would
  // depend on the timing. (A mutex and a condition, not an atomic's wait,
  // whose MinGW build of GCC 12 can miss the notify and hang.)
  std::mutex start_mutex;
  std::condition_variable start;
  bool complete = false;
  for (int w = 0; w < workers; ++w) {
    try {
      threads.emplace_back([&next, &body, &out_of_memory, &start_mutex, &start, &complete, n, w] {
        {
          std::unique_lock lock(start_mutex);
          start.wait(lock, [&complete] { return complete; });
        }
        try {
          for (int64_t i; !out_of_memory.load(std::memory_order_relaxed) &&
                          (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) {
            body(i, w);
          }
        } catch (const std::bad_alloc&) {
          out_of_memory = true;
        }
      });
    } catch (const std::system_error& e) {
      refusal = e.code().message();
      break;
    } catch (const std::bad_alloc&) {  // the thread's state; a vector grown above
      refusal = "out of memory";
      break;
    }
  }
  {
    std::lock_guard lock(start_mutex);
    complete = true;
  }
  start.notify_all();
  if (threads.empty()) {
    for (char& c : refusal) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return Fail("start workers: " + refusal);
  }
  for (std::thread& t : threads) t.join();
  if (out_of_memory) return Fail("out of memory");
  return static_cast<int>(threads.size());
}

}  // namespace base
