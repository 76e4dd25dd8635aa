// A bound on the memory that workers may hold at once for their inputs, so
// that a run's peak does not grow with what a folder holds: however many
// workers there are and however large the files, their arrays together stay
// within the budget. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace base {

class MemoryBudget {
 public:
  explicit MemoryBudget(int64_t bytes) : bytes_(bytes), free_(bytes) {}

  int64_t bytes() const { return bytes_; }

  // Takes bytes of the budget, waiting until as much has been given back;
  // requests are served in the order they come, so a large one is not
  // passed over for ever by small ones. False at once, taking nothing, when
  // the request exceeds the whole budget.
  bool Take(int64_t bytes);
  void Give(int64_t bytes);

 private:
  const int64_t bytes_;
  std::mutex mu_;
  std::condition_variable changed_;
  int64_t free_;
  uint64_t next_ticket_ = 0;  // handed to the next request
  uint64_t serving_ = 0;      // the ticket whose turn it is
};

// A share of what the process can use: half of the least of the physical
// memory, the control group's memory limit and the address-space limit
// (RLIMIT_AS); the other half is left for the program, its model and the
// rest of the system.
int64_t ImageMemoryBudget();

}  // namespace base
