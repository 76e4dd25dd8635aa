// Running the program under test and measuring it: exit status, what it
// wrote to each stream, its peak resident memory and its wall time.
#pragma once

#include <string>
#include <vector>

namespace robustness {

struct Measured {
  int status = -1;  // exit status; 128 + N when killed by signal N
  std::string out, err;
  long peak_kib = 0;   // the child's maximum resident set size
  double seconds = 0;  // wall time, for the report only
};

struct Limits {
  bool as_nobody = false;      // run through setpriv as nobody:nogroup
  double timeout_seconds = 0;  // then killed (status 128 + 9); 0: none
  long address_space_mib = 0;  // RLIMIT_AS of the child; 0: none
  // Standard error a pipe whose reader has gone, as after `2>&1 | head -c 10`:
  // every write to it raises SIGPIPE (left at its default, which kills) or
  // fails. Measured::err is then empty.
  bool stderr_closed_pipe = false;
};

// argv[0] is a path. setpriv execs the program, so the figures are its own;
// they include what the test process held when it forked, so tests fork
// while small.
Measured RunMeasured(const std::vector<std::string>& argv, const Limits& limits = {});

}  // namespace robustness
