/*
 * Starts a program with its output and error streams on two pipes, collects both until they close,
 * then turns the wait status into a single number. Run builds the argument list, forks, and lets
 * drain empty the pipes before it waits, since a child blocked on a full pipe would never exit.
 * Failures before the child exists leave the status at -1.
 */
#ifndef _WIN32
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testing_support {
namespace {

constexpr char kSetpriv[] = "/usr/bin/setpriv";

std::vector<std::string> commandLine(const std::vector<std::string>& argv,
                                     const RunOptions& options) {
  if (!options.as_nobody) return argv;
  std::vector<std::string> full = {kSetpriv, "--reuid=nobody", "--regid=nogroup",
                                   "--clear-groups", "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

// Reads both pipes to their ends, whichever the child fills first.
void drain(int out_fd, int err_fd, std::string* out, std::string* err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // A negative descriptor is ignored by poll, which is how a finished pipe drops out. Testing
      // for any event, not just POLLIN, also catches the hang-up reported when the writer is gone.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  const std::vector<std::string> args = commandLine(argv, options);
  if (args.empty()) return result;
  std::vector<char*> c_args;
  // These pointers reach into the strings of args, which must stay alive and unchanged until the
  // exec.
  for (const std::string& arg : args) c_args.push_back(const_cast<char*>(arg.c_str()));
  c_args.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the new program; the copies dup2 makes on 1
  // and 2 do not carry the flag and survive.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_pipe[1], 1) < 0 ||
        dup2(err_pipe[1], 2) < 0)
      _exit(127);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    execvp(c_args[0], c_args.data());
    // Reached only if execvp failed; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // The parent must drop its write ends before drain, or the pipes would never report end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  drain(out_pipe[0], err_pipe[0], &result.out, &result.err);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) {
    result.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    // A child killed by signal 9 gives 137, as a shell would report it.
    result.status = 128 + WTERMSIG(wait_status);
  }
  return result;
}

bool CanRunAsNobody() { return geteuid() == 0 && access(kSetpriv, X_OK) == 0; }

}  // namespace testing_support
#endif
