// Running a program the way a user would, without a shell: standard input
// from the null device, standard output and standard error captured
// (process.cpp on Linux, process_windows.cpp on Windows).
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct RunOptions {
  std::string cwd;          // working directory of the child; empty: ours
  bool as_nobody = false;   // run through setpriv as nobody:nogroup
};

struct RunResult {
  int status = -1;  // exit status; 128 + N when killed by signal N; 127 when exec failed
  std::string out;
  std::string err;
};

// argv[0] is the program's path (looked up in PATH when it has no "/").
RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});

// True when the tests may run a child as another user (we are root and
// setpriv is there).
bool CanRunAsNobody();

}  // namespace testing_support
