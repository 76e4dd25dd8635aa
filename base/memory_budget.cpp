/*
 * Shares out a fixed number of bytes among threads in ticket order, and derives a size for such a
 * budget from the system's limits. What Take grants stays taken until the caller passes the same
 * amount to Give.
 */
#include "base/memory_budget.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <string>

#include "base/fs.h"
#endif

namespace base {

#ifndef _WIN32
namespace {

// The memory limit of the process's control group (version 2, then 1), or
// -1 when there is none or it cannot be read.
int64_t groupLimit() {
  for (const char* path :
       {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    auto text = ReadRegularFile(path);
    if (!text) continue;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Version 2 writes "max" for no limit, which fails to parse, so the loop goes on to the next
    // path.
    if (error == std::errc() && value > 0) return value;
  }
  return -1;
}

}  // namespace
#endif

bool MemoryBudget::Take(int64_t bytes) {
  // Such a request could never be met, and its ticket would block every later one.
  if (bytes > bytes_) return false;
  std::unique_lock lock(mu_);
  const uint64_t ticket = next_ticket_++;
  // With 30 of 100 free, a request for 80 waits, and a later one for 10 waits behind it.
  changed_.wait(lock, [&] { return serving_ == ticket && free_ >= bytes; });
  free_ -= bytes;
  ++serving_;
  lock.unlock();
  // Wakes all, since only the thread holding the next ticket can go on and notify_one might pick
  // another.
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
  if (const int64_t group = groupLimit(); group > 0) usable = std::min(usable, group);
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    usable = std::min(usable, static_cast<int64_t>(std::min<rlim_t>(limit.rlim_cur, INT64_MAX)));
  }
#endif
  return usable / 2;
}

}  // namespace base
