// What a tool leaves behind when it is stopped. SIGINT and SIGTERM (Ctrl-C,
// a console's close on Windows) remove the temporary files of the outputs
// being written and end the process with status 130 or 143; SIGXFSZ is
// ignored, so a write past the file-size limit fails with a message in
// place of killing the process silently. Temporary files that a stopped run
// of any tool left beside an output are removed the next time an output is
// written to that folder.
//
// Thread-safe: any thread may hold temporary files; the handler may run on
// any of them.
#pragma once

#include <string>

namespace base {

// Installs the handlers; RunMain calls it first.
void HandleInterrupts();

// A temporary file the handler removes until it is released. Releasing a
// file the handler is removing leaves it to the handler. Past a few hundred
// files held at once, further ones are not tracked (the next run removes
// what is left).
class InterruptCleanup {
 public:
  explicit InterruptCleanup(const std::string& path);
  InterruptCleanup(InterruptCleanup&& other) noexcept;
  InterruptCleanup& operator=(InterruptCleanup&&) = delete;
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;
  ~InterruptCleanup();

 private:
  int slot_ = -1;
};

// Removes, once per folder and process, the temporary files of the form
// ReplacementFile names them (".NAME.PID-N-T.tmp") in target's folder whose
// process is no longer running. Errors are ignored.
void RemoveStaleTemporaries(const std::string& target);

}  // namespace base
