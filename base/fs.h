// The file-system calls the program needs. Errors read "<op> <path>: <reason>"
// with the system's reason in lower case, e.g.
// "open x.weights: no such file or directory".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace base {

// The whole file. A directory fails with "read <path>: is a directory".
Result<std::string> ReadFile(const std::string& path);

// The whole file, which must be a regular file: anything else (a pipe, a
// device) fails with "read <path>: not a regular file" without being waited
// on or read, so that a stray FIFO or a link to /dev/zero among the images
// cannot hang a run or fill the memory. A directory fails as in ReadFile.
Result<std::string> ReadRegularFile(const std::string& path);

// As ReadRegularFile, but nothing (instead of the bytes) for a file of more
// than max_bytes, by the size the system reports before the read or by what
// the read finds; no more than max_bytes + 1 bytes are ever read.
Result<std::optional<std::string>> ReadRegularFile(const std::string& path,
                                                   std::size_t max_bytes);

struct FileInfo {
  bool is_dir = false;
  bool is_link = false;    // symbolic link or (on Windows) directory junction
  bool is_device = false;  // a character or block device (/dev/null, NUL)
};

// Stat follows links ("stat <path>: ..."); Lstat does not ("lstat <path>: ...").
Result<FileInfo> Stat(const std::string& path);
Result<FileInfo> Lstat(const std::string& path);

struct DirEntry {
  std::string name;
  bool is_dir = false;  // links and junctions are never directories here
};

// All entries of a directory at once (without "." and ".."), in the order the
// system gives them. An entry whose kind the listing does not tell is
// examined with Lstat.
Result<std::vector<DirEntry>> ReadDir(const std::string& path);

// Makes the folder path (not its parents), or finds it already there:
// "mkdir <path>: <reason>" otherwise, and "mkdir <path>: not a directory"
// when something else has the name.
Status MakeDir(const std::string& path);

// Which file a path names: equal for two paths of the same file (one a link
// to the other, "./a.bmp" and "a.bmp", two hard links).
struct FileId {
  uint64_t device = 0;  // st_dev, or the volume's serial number on Windows
  uint64_t file = 0;    // st_ino, or the file index on Windows
  bool operator==(const FileId&) const = default;
};

// Follows links ("stat <path>: ..."); Lidentity does not ("lstat <path>: ...").
Result<FileId> Identity(const std::string& path);
Result<FileId> Lidentity(const std::string& path);

// A regular file opened for reading pieces of it, so that a reader takes only
// the bytes it uses. Anything else fails as ReadRegularFile does, without
// being waited on. Not safe for use by several threads at once.
class InputFile {
 public:
  static Result<InputFile> Open(const std::string& path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // The length the file system gave when the file was opened.
  int64_t size() const { return size_; }
  // Exactly out.size() bytes from offset, or "read <path>: <reason>"; a file
  // that has shrunk since Open gives "read <path>: file shrank while read".
  Status ReadAt(int64_t offset, std::span<uint8_t> out);

 private:
  InputFile(std::string path, long long handle, int64_t size)
      : path_(std::move(path)), handle_(handle), size_(size) {}
  std::string path_;
  long long handle_ = -1;
  int64_t size_ = 0;
};

// A file opened for reading and writing, created with mode 0666 (before the
// umask; on Windows not read-only) or truncated. Writes go straight to the
// system; see BufferedWriter for buffering.
class OutputFile {
 public:
  static Result<OutputFile> Create(const std::string& path);
  // A new file at system_path, which must not exist yet ("open <shown>:
  // file exists"); every message names shown_path instead. When shown_path
  // is an existing regular file, the new one takes its permission bits (on
  // Windows: its hidden attribute), so that replacing a file keeps them.
  static Result<OutputFile> CreateNew(const std::string& system_path,
                                      const std::string& shown_path);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // closes silently if Close was not called

  // Writes all of data or fails with "write <path>: <reason>".
  Status Write(std::string_view data);
  // Puts what was written on the disk ("write <path>: <reason>").
  Status Sync();
  // Starts putting what was written so far on the disk without waiting for
  // it, so that a later Sync has less left to wait for; its failures are
  // Sync's. Does nothing on Windows.
  void StartWriteback();
  // Fails with "close <path>: <reason>"; the file is closed either way.
  Status Close();

 private:
  OutputFile(std::string path, long long handle) : path_(std::move(path)), handle_(handle) {}
  std::string path_;
  long long handle_ = -1;  // file descriptor, or a HANDLE on Windows
};

// ---- Creating folders, links and copies; never over an existing file ----

// The folder and any missing parents; an existing folder is fine. Fails with
// "mkdir <path>: <reason>" (also when path is an existing non-folder).
Status MakeDirs(const std::string& path);

// A second name, to, for the existing file from: "link <to>: <reason>".
// An existing to is never replaced ("link <to>: file exists").
Status HardLink(const std::string& from, const std::string& to);

// A copy of the file from at to, which must not exist yet: "open <from>:
// ...", "create <to>: file exists", "write <to>: ...". A copy that fails
// half way is removed (it is new; nothing else is ever removed).
Status CopyNew(const std::string& from, const std::string& to);

// The absolute path of an existing file or folder with every link resolved,
// in the platform's form: "realpath <path>: <reason>".
Result<std::string> RealPath(const std::string& path);

// The last modification, in whole seconds since 1970-01-01 UTC:
// "stat <path>: <reason>".
Result<long long> ModifiedTime(const std::string& path);

// Renames from over to, replacing whatever to names (a file, a link, a FIFO;
// on Windows the replace-existing move). Fails with "rename <shown>: <reason>".
Status RenameOver(const std::string& from, const std::string& to, const std::string& shown);

// Puts on the disk everything written so far to the file system that holds
// the folder path, names and contents: one sync for many files written
// without one each. Fails with "sync <path>: <reason>". Windows lets no
// ordinary user flush a whole volume: there it does nothing, and the files
// are left to the system's own write-back.
Status SyncFileSystem(const std::string& path);

// Removes a file; failures are not reported (used to clean up).
void RemoveQuietly(const std::string& path);

}  // namespace base
