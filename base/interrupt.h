// What a tool leaves behind when it is stopped. SIGINT and SIGTERM (Ctrl-C,
// a console's close on Windows) remove the temporary files of the outputs
// being written and end the process with status 130 or 143; SIGXFSZ is
// ignored, so a write past the file-size limit fails with a message in
// place of killing the process silently. Temporary files that a stopped run
// of any tool left beside an output are removed the next time an output is
// written to that folder.
//
// Thread-safe. On Linux the signals are taken by a thread of their own (the
// others block them), so that no file can be made while the handler clears
// them.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"

namespace base {

// Installs the handling; RunMain calls it first, before any other thread.
void HandleInterrupts();

// A temporary file that a stop removes while it is held.
class InterruptCleanup {
 public:
  InterruptCleanup() = default;
  InterruptCleanup(InterruptCleanup&& other) noexcept;
  InterruptCleanup& operator=(InterruptCleanup&&) = delete;
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;
  // Releases the file: a stop no longer removes it.
  ~InterruptCleanup();

  // Runs make, which makes the file at path, with a stop held off, and holds
  // the file when make succeeds. The file is either made and held or not
  // made when a stop comes.
  static Result<InterruptCleanup> Make(const std::string& path, const std::function<Status()>& make);

  // Runs remove (of the held file) with a stop held off, then releases it.
  void RemoveThenRelease(const std::function<void()>& remove);

 private:
  explicit InterruptCleanup(long id) : id_(id) {}
  long id_ = -1;
};

// Removes, once per folder and process, the temporary files of the form
// ReplacementFile names them (".NAME.PID-N-T.tmp") in target's folder whose
// process is no longer running. Errors are ignored.
void RemoveStaleTemporaries(const std::string& target);

}  // namespace base
