#include "base/interrupt.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "base/fs.h"
#include "base/path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace base {
namespace {

// The temporary files held now. A handler may run at any moment on any
// thread, so the table is fixed in size and every change is one atomic
// exchange: the handler takes a path by exchanging it for null, and whoever
// gets null back leaves the string alone.
constexpr int kSlots = 512;
std::atomic<char*> slots[kSlots];

void removeHeld() {
  for (std::atomic<char*>& slot : slots) {
    char* path = slot.exchange(nullptr);
    if (path == nullptr) continue;
#ifdef _WIN32
    RemoveQuietly(path);
#else
    (void)unlink(path);  // async-signal-safe, unlike anything that allocates
#endif
  }
}

#ifdef _WIN32

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  removeHeld();
  ExitProcess(130);
  return TRUE;
}

bool running(unsigned long pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return alive;
}

#else

void onSignal(int signal) {
  removeHeld();
  _exit(128 + signal);
}

bool running(unsigned long pid) {
  if (pid == 0 || pid > 0x7fffffffUL) return true;  // no process of ours; leave it
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

#endif

// The process of a temporary name ".NAME.PID-N-T.tmp"; none for any other
// name.
std::optional<unsigned long> processOf(std::string_view name) {
  if (!name.starts_with(".") || !name.ends_with(".tmp")) return std::nullopt;
  name.remove_suffix(4);
  const std::size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
  const std::string_view stamp = name.substr(dot + 1);  // PID-N-T
  const std::size_t first = stamp.find('-'), second = stamp.rfind('-');
  if (first == 0 || first == second || second + 1 == stamp.size()) return std::nullopt;
  if (stamp.find_first_not_of("0123456789-") != std::string_view::npos) return std::nullopt;
  if (stamp.find('-', first + 1) != second || first > 10) return std::nullopt;
  return std::strtoul(std::string(stamp.substr(0, first)).c_str(), nullptr, 10);
}

}  // namespace

void HandleInterrupts() {
#ifdef _WIN32
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM}) {
    // A signal ignored when the tool started (nohup, a background job of a
    // shell without job control) stays ignored.
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
#endif
}

InterruptCleanup::InterruptCleanup(const std::string& path) {
  if (path.empty()) return;
  char* copy = new char[path.size() + 1];
  std::memcpy(copy, path.c_str(), path.size() + 1);
  for (int i = 0; i < kSlots; i++) {
    char* empty = nullptr;
    if (slots[i].compare_exchange_strong(empty, copy)) {
      slot_ = i;
      return;
    }
  }
  delete[] copy;
}

InterruptCleanup::InterruptCleanup(InterruptCleanup&& other) noexcept
    : slot_(std::exchange(other.slot_, -1)) {}

InterruptCleanup::~InterruptCleanup() {
  if (slot_ < 0) return;
  delete[] slots[slot_].exchange(nullptr);
}

void RemoveStaleTemporaries(const std::string& target) {
  static std::mutex mutex;
  static std::set<std::string> seen;
  std::string dir = Split(target).first;
  if (dir.empty()) dir = ".";
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!seen.insert(dir).second) return;
  }
  auto entries = ReadDir(dir);
  if (!entries) return;
  for (const DirEntry& entry : *entries) {
    if (entry.is_dir) continue;
    const std::optional<unsigned long> pid = processOf(entry.name);
    if (pid && !running(*pid)) RemoveQuietly(Join(dir, entry.name));
  }
}

}  // namespace base
