#include "base/in_order.h"

#include <utility>

namespace base {

InOrder::InOrder(int64_t n, std::function<void(int64_t i)> step)
    : n_(n < 0 ? 0 : n),
      step_(std::move(step)),
      ready_(std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(n_))) {}

void InOrder::Ready(int64_t i) {
  ready_[static_cast<std::size_t>(i)].store(true, std::memory_order_release);
  // Only the thread that finds no call waiting drains; every later caller
  // leaves its call counted, and the drainer goes round again until the
  // count it takes off leaves none, so no finished item is left behind.
  if (calls_.fetch_add(1, std::memory_order_acq_rel) != 0) return;
  int64_t answered = 1;
  for (;;) {
    drain();
    const int64_t left = calls_.fetch_sub(answered, std::memory_order_acq_rel) - answered;
    if (left == 0) return;
    answered = left;
  }
}

void InOrder::drain() {
  int64_t i = next_.load(std::memory_order_relaxed);
  while (i < n_ && ready_[static_cast<std::size_t>(i)].load(std::memory_order_acquire)) {
    step_(i);
    next_.store(++i, std::memory_order_release);
  }
}

}  // namespace base
