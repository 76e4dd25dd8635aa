// An unbuffered hand-off of indices from one feeder to the workers: a send
// completes only once a worker has taken the index, so no more items are in
// flight than there are workers, and indices are taken in the order sent.
// Safe for one sender and any number of takers at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

namespace base {

class JobQueue {
 public:
  // Blocks until a worker has taken index.
  void Send(size_t index) {
    std::unique_lock lock(mu_);
    slot_free_.wait(lock, [&] { return !slot_; });
    slot_ = index;
    const uint64_t ticket = ++sent_;
    slot_full_.notify_one();
    taken_.wait(lock, [&] { return taken_count_ >= ticket; });
  }

  // No more sends; workers drain what is left and then see the end.
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    slot_full_.notify_all();
  }

  // The next index, or nothing once the queue is closed and empty.
  std::optional<size_t> Take() {
    std::unique_lock lock(mu_);
    slot_full_.wait(lock, [&] { return slot_ || closed_; });
    if (!slot_) return std::nullopt;
    const size_t index = *slot_;
    slot_.reset();
    ++taken_count_;
    taken_.notify_all();
    slot_free_.notify_one();
    return index;
  }

 private:
  std::mutex mu_;
  std::condition_variable slot_free_, slot_full_, taken_;
  std::optional<size_t> slot_;
  uint64_t sent_ = 0;
  uint64_t taken_count_ = 0;
  bool closed_ = false;
};

}  // namespace base
