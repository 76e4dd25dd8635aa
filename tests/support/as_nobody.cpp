/*
 * Runs a callback under an unprivileged identity in a forked child and carries its string back
 * through a pipe. The parent reads until end of file and only then reaps the child, so a long
 * string cannot block the child for good.
 */
#ifndef _WIN32
#include "tests/support/as_nobody.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

namespace testing_support {

std::string AsNobody(const std::function<std::string()>& fn) {
  if (geteuid() != 0) return fn();
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string out = "could not become nobody";
    // The user id goes last: once root is given up, the groups could no longer be changed.
    if (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
        setresuid(65534, 65534, 65534) == 0) {
      out = fn();
    }
    std::string_view rest = out;
    while (!rest.empty()) {
      ssize_t n = write(fds[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    _exit(0);
  }
  // While the parent held this write end, its read loop would never see end of file.
  close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return out;
}

}  // namespace testing_support
#endif
