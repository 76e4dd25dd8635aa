// roost_phases ROOST [roost's arguments]: runs roost and reports its serial
// phases from what it prints and when: the start line (everything before
// the workers start), the first and last progress texts, the exit (the
// table's end after the last progress), with user and system time and the
// workers' busy share, user time against wall time x workers (the
// processors of the affinity mask). The phases are the figures to compare
// on a busy machine; the share is meaningful on a quiet one.
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/processors.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

struct Times {
  double start_line = -1, first_progress = -1, last_progress = -1, exit = -1;
};

// Reads the child's standard error to its end, noting when the first line
// end and each progress text ("\r") arrive.
Times watch(int fd, Clock::time_point began) {
  Times t;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    const double now = seconds(Clock::now() - began);
    const std::string_view chunk(buf, static_cast<size_t>(n));
    if (t.start_line < 0 && chunk.find('\n') != std::string_view::npos) t.start_line = now;
    if (chunk.find('\r') != std::string_view::npos) {
      if (t.first_progress < 0) t.first_progress = now;
      t.last_progress = now;
    }
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: roost_phases ROOST [roost's arguments]\n");
    return 2;
  }
  int fds[2];
  if (pipe(fds) != 0) return 1;
  const Clock::time_point began = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  close(fds[1]);
  Times t = watch(fds[0], began);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  t.exit = seconds(Clock::now() - began);
  const int workers = base::LogicalProcessors();
  const double user = seconds(usage.ru_utime), sys = seconds(usage.ru_stime);
  std::printf(
      "start line %.4f s, progress %.4f to %.4f s, exit %.4f s (%.4f s after the last progress)\n"
      "user %.2f s, sys %.2f s: busy %.1f %% of wall x %d, status %d\n",
      t.start_line, t.first_progress, t.last_progress, t.exit, t.exit - t.last_progress, user, sys,
      100 * user / (t.exit * workers), workers, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
