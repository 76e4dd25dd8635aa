#include "base/interrupt.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <string_view>
#include <utility>

#include "base/fs.h"
#include "base/path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace base {
namespace {

// The temporary files held now, under a mutex that a stop takes and never
// gives back: once it has it, no file is made or removed but by the stop.
// Never destroyed, so that a stop during the exit's destructors finds it.
struct Registry {
  std::mutex mutex;
  std::map<long, std::string> held;
  long next = 0;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

[[noreturn]] void stop(int status) {
  Registry& r = registry();
  r.mutex.lock();
  for (const auto& [id, path] : r.held) RemoveQuietly(path);
#ifdef _WIN32
  ExitProcess(static_cast<UINT>(status));
#else
  _exit(status);
#endif
}

#ifdef _WIN32

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  stop(130);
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
  sigset_t taken;
  sigemptyset(&taken);
  for (int s : {SIGINT, SIGTERM}) {
    // A signal ignored when the tool started (nohup, a background job of a
    // shell without job control) stays ignored.
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaddset(&taken, s);
  }
  // Blocked here, before any other thread starts, so that every thread
  // inherits the mask and only the waiting thread ever sees them.
  if (pthread_sigmask(SIG_BLOCK, &taken, nullptr) != 0) return;
  try {
    std::thread([taken] {
      int number = 0;
      while (sigwait(&taken, &number) != 0) {
      }
      stop(128 + number);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had (the tool then fails as it starts its workers):
    // the signals keep their default action.
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
  }
#endif
}

Result<InterruptCleanup> InterruptCleanup::Make(const std::string& path,
                                                const std::function<Status()>& make) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (auto made = make(); !made) return Fail(std::move(made.error()));
  const long id = r.next++;
  r.held.emplace(id, path);
  return InterruptCleanup(id);
}

InterruptCleanup::InterruptCleanup(InterruptCleanup&& other) noexcept
    : id_(std::exchange(other.id_, -1)) {}

void InterruptCleanup::RemoveThenRelease(const std::function<void()>& remove) {
  if (id_ < 0) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  remove();
  r.held.erase(std::exchange(id_, -1));
}

InterruptCleanup::~InterruptCleanup() {
  if (id_ < 0) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.held.erase(id_);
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
