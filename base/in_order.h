// Items finished in any order on several threads, handed on in index order
// by the thread that finishes the one next in line, so that no thread waits
// for another and no thread of its own is needed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace base {

class InOrder {
 public:
  // step is called once for each i in [0, n), in increasing i, never two
  // calls at once; each call sees everything done before the Ready of its
  // item and before the calls that came before it.
  InOrder(int64_t n, std::function<void(int64_t i)> step);

  // Marks item i finished (once per item, from any thread). Runs step for
  // every finished item from the next one in line when no other thread is
  // at it; otherwise that thread runs them.
  void Ready(int64_t i);

  // How many items step has been called for; n once every item is Ready
  // and those calls have returned.
  int64_t Done() const { return next_.load(std::memory_order_acquire); }

 private:
  void drain();

  const int64_t n_;
  const std::function<void(int64_t)> step_;
  std::unique_ptr<std::atomic<bool>[]> ready_;
  // Ready calls not yet answered by a drain; the thread that raises it from
  // 0 drains until it has answered every one.
  std::atomic<int64_t> calls_{0};
  std::atomic<int64_t> next_{0};  // written only by the draining thread
};

}  // namespace base
