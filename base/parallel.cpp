#include "base/parallel.h"

#include <cstddef>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/job_queue.h"
#include "base/processors.h"

namespace base {

int Workers(int requested) { return requested > 0 ? requested : LogicalProcessors(); }

Result<int> ParallelFor(int64_t n, int workers,
                        const std::function<void(int64_t i, int worker)>& body) {
  if (n <= 0) return 0;
  if (workers < 1) workers = 1;
  JobQueue queue;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(workers));
  std::string refusal;
  for (int w = 0; w < workers; ++w) {
    try {
      threads.emplace_back([&queue, &body, w] {
        while (auto i = queue.Take()) body(static_cast<int64_t>(*i), w);
      });
    } catch (const std::system_error& e) {
      refusal = e.code().message();
      break;
    }
  }
  if (threads.empty()) {
    for (char& c : refusal) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return Fail("start workers: " + refusal);
  }
  for (int64_t i = 0; i < n; ++i) queue.Send(static_cast<std::size_t>(i));
  queue.Close();
  for (std::thread& t : threads) t.join();
  return static_cast<int>(threads.size());
}

}  // namespace base
