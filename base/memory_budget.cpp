#include "base/memory_budget.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace base {

bool MemoryBudget::Take(int64_t bytes) {
  if (bytes > bytes_) return false;
  std::unique_lock lock(mu_);
  const uint64_t ticket = next_ticket_++;
  changed_.wait(lock, [&] { return serving_ == ticket && free_ >= bytes; });
  free_ -= bytes;
  ++serving_;
  lock.unlock();
  changed_.notify_all();
  return true;
}

void MemoryBudget::Give(int64_t bytes) {
  {
    std::lock_guard lock(mu_);
    free_ += bytes;
  }
  changed_.notify_all();
}

int64_t ImageMemoryBudget() {
  // Without an answer from the system, assume a small machine.
  int64_t usable = int64_t{4} << 30;
#ifdef _WIN32
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) && status.ullTotalPhys > 0) {
    usable = static_cast<int64_t>(std::min<unsigned long long>(status.ullTotalPhys, INT64_MAX));
  }
#else
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) usable = static_cast<int64_t>(pages) * page_size;
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    usable = std::min(usable, static_cast<int64_t>(std::min<rlim_t>(limit.rlim_cur, INT64_MAX)));
  }
#endif
  return usable / 2;
}

}  // namespace base
