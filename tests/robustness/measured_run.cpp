/*
 * Runs a program in a forked child and gathers its status, output, peak memory and wall time.
 * Arguments and in-memory files are prepared before the fork; the child attaches its streams,
 * applies the limits and execs. The parent reads the files back once the wait loop has ended. A
 * failed setup or fork leaves the status at -1, while a child that cannot exec exits with 127.
 */
#include "tests/robustness/measured_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace robustness {
namespace {

// Both streams go to anonymous in-memory files, so the child never blocks
// on a full pipe and nothing has to be read while it runs.
std::string contents(int fd) {
  std::string text;
  char buf[65536];
  // The child's descriptor shares this file offset, so its writes left it at the end.
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

}  // namespace

Measured RunMeasured(const std::vector<std::string>& argv, const Limits& limits) {
  Measured m;
  std::vector<std::string> args;
  if (limits.as_nobody)
    args = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  args.insert(args.end(), argv.begin(), argv.end());
  std::vector<char*> c_args;
  // These pointers point into args, which must stay unchanged until execv.
  for (std::string& arg : args) c_args.push_back(arg.data());
  c_args.push_back(nullptr);

  const int out_fd = memfd_create("stdout", MFD_CLOEXEC);
  const int err_fd = memfd_create("stderr", MFD_CLOEXEC);
  if (out_fd < 0 || err_fd < 0) return m;
  int dead_pipe[2] = {-1, -1};
  if (limits.stderr_closed_pipe) {
    if (pipe2(dead_pipe, O_CLOEXEC) != 0) return m;
    close(dead_pipe[0]);  // the reader is gone before the program starts
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    const int stderr_fd = limits.stderr_closed_pipe ? dead_pipe[1] : err_fd;
    // dup2 clears close-on-exec on the copies, so only streams 0 to 2 outlive the exec.
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(stderr_fd, 2) < 0)
      _exit(127);
    // Whatever the test runner does with SIGPIPE, the program starts as a
    // shell would start it.
    signal(SIGPIPE, SIG_DFL);
    // Set after the fork, the cap spares the test process; 2048 MiB becomes 2147483648 bytes.
    if (limits.address_space_mib > 0) {
      const rlim_t bytes = static_cast<rlim_t>(limits.address_space_mib) << 20;
      const struct rlimit cap = {bytes, bytes};
      if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(127);
    }
    execv(c_args[0], c_args.data());
    _exit(127);
  }
  if (dead_pipe[1] >= 0) close(dead_pipe[1]);
  int wait_status = 0;
  struct rusage usage = {};
  bool killed = false;
  for (;;) {
    if (pid <= 0) break;
    // Without a timeout this blocks; with one it returns 0 while the child runs, and the loop
    // polls every 10 ms.
    const pid_t done = wait4(pid, &wait_status, limits.timeout_seconds > 0 ? WNOHANG : 0, &usage);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (done == 0) {
      const double ran =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (ran > limits.timeout_seconds && !killed) {
        // The loop goes on after the kill, so wait4 still reaps the child and fills in usage.
        kill(pid, SIGKILL);
        killed = true;
      }
      usleep(10000);
    }
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (pid > 0 && WIFEXITED(wait_status)) m.status = WEXITSTATUS(wait_status);
  if (pid > 0 && WIFSIGNALED(wait_status)) m.status = 128 + WTERMSIG(wait_status);
  m.peak_kib = usage.ru_maxrss;
  m.out = contents(out_fd);
  m.err = contents(err_fd);
  return m;
}

}  // namespace robustness
