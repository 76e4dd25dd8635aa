// Outputs that replace their target whole or not at all. The bytes go to a
// new file beside the target; only when it is written, put on the disk and
// closed is it renamed over the target. A failure on the way (a full disk)
// leaves the earlier file as it was, and a link or FIFO planted at the name
// is replaced, never followed. A device named as the output (/dev/null, NUL)
// is written directly, since a device cannot be replaced.
//
// The temporary file is removed when the tool is stopped by SIGINT or SIGTERM
// (base/interrupt.h), and one that a stopped run left beside the target is
// removed when the next output goes to that folder.
//
// Every message names the path the caller gave, never the temporary one.
// Not safe for use by several threads at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fs.h"
#include "base/interrupt.h"

namespace base {

class ReplacementFile {
 public:
  // Fails with "open <path>: <reason>", the system's reason (a folder at the
  // name: "is a directory" on Linux, "access denied" on Windows).
  static Result<ReplacementFile> Create(const std::string& path);
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Without a successful Commit the temporary file is removed and the
  // target left alone.
  ~ReplacementFile();

  // Where the bytes go; wrap it in a BufferedWriter for buffering.
  OutputFile& file() { return file_; }
  // True for a device, whose bytes arrive as they are written.
  bool in_place() const { return temporary_.empty(); }
  // Puts the bytes on the disk, closes the file and renames it over the
  // target. The first failure is returned; the target is then untouched.
  Status Commit();
  // Commit without putting the bytes on the disk first, for one of many
  // files that their writer then puts there at once (SyncFileSystem): a
  // stop still leaves the old file or the whole new one under the name, a
  // crash of the system possibly an empty one.
  Status CommitWithoutSync();

 private:
  ReplacementFile(std::string target, std::string temporary, OutputFile file,
                  InterruptCleanup cleanup = {})
      : target_(std::move(target)),
        temporary_(std::move(temporary)),
        file_(std::move(file)),
        cleanup_(std::move(cleanup)) {}
  Status commit(bool sync);

  std::string target_;
  std::string temporary_;  // empty when writing to a device directly
  OutputFile file_;
  InterruptCleanup cleanup_;  // holds temporary_ while it exists
  bool done_ = false;
};

// Replaces path with data through a ReplacementFile.
Status ReplaceWith(const std::string& path, std::string_view data);
// The same with CommitWithoutSync.
Status ReplaceWithoutSync(const std::string& path, std::string_view data);

// Errors of RefuseInputAsOutput carry this sentinel, so that a command can
// end with its usage status.
extern const Sentinel ErrOutputIsInput;

// Fails with "output <output> is the input <input>" when output names the same
// file as one of the inputs, by identity (one a link or hard link to the
// other, "./a.bmp" and "a.bmp") or, when the output does not exist yet, by
// its cleaned path. Inputs that cannot be examined are passed over. A long
// list (a survey's images) is looked at on every processor; the input named
// is still the first in the list that matches.
Status RefuseInputAsOutput(const std::string& output, const std::vector<std::string>& inputs);

}  // namespace base
