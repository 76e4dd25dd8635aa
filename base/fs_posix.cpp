/*
 * Implements the file-system calls on POSIX system calls, turning each errno into an error of the
 * form "<op> <path>: <reason>". Reading a file goes through one open descriptor: its kind and size
 * are taken from fstat, then a loop collects the bytes up to the caller's limit. InputFile and
 * OutputFile each own a descriptor, with -1 meaning none, and moving one hands the descriptor
 * over. Calls that a signal can interrupt are mostly repeated on EINTR, and errno is saved
 * wherever a cleanup call could overwrite it before the message is built.
 */
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "base/fs.h"
#include "base/fs_platform.h"

namespace base {
namespace {

// strerror_r comes in two shapes (XSI returns int, GNU returns char*);
// these overloads take whichever the C library provides.
[[maybe_unused]] const char* chosen(int, const char* buf) { return buf; }
// The GNU form may return a text of its own and leave buf untouched, so the returned pointer is
// the one to use.
[[maybe_unused]] const char* chosen(const char* text, const char*) { return text; }

// The system's reason for errno in lower case. strerror_r, not strerror,
// because workers read files at the same time.
std::string reason(int err) {
  // Zeroed, so that it is a terminated string even if nothing is written to it.
  char buf[256] = {0};
  std::string text = chosen(strerror_r(err, buf, sizeof buf), buf);
  // Changes ASCII letters alone, without asking the locale: "Is a directory" becomes "is a
  // directory".
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::unexpected<Error> failure(const char* op, const std::string& path, int err) {
  return Fail(std::string(op) + " " + path + ": " + reason(err));
}

// For reasons that come from this code and not from errno; the text is used as it stands.
std::unexpected<Error> failure(const char* op, const std::string& path, const char* why) {
  return Fail(std::string(op) + " " + path + ": " + why);
}

// After stat is_link is false, since the link was followed; after lstat a link sets is_link and
// not is_dir.
FileInfo infoOf(const struct stat& st) {
  FileInfo info;
  info.is_dir = S_ISDIR(st.st_mode);
  info.is_link = S_ISLNK(st.st_mode);
  info.is_device = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
  return info;
}

// Both numbers are needed, because an inode number is unique only within its device.
FileId idOf(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// An open that waits for nothing (a FIFO's writer) and retries when a signal
// cuts it short.
int openNoWait(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The system caps one read or write well below SIZE_MAX; asking for at most
// this much per call keeps every call valid.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// Reads everything from fd into out, but stops once more than limit bytes
// have come; the errno of the failure, or 0.
int readAll(int fd, std::size_t hint, std::size_t limit, std::string& out) {
  // The first used bytes of out hold data and the rest is room. There is room before each read, so
  // a read of 0 bytes means the end of the file and not a full buffer.
  std::size_t used = 0;
  // One byte past the hint lets a file of the hinted size end without a resize.
  out.resize(hint > 0 ? hint + 1 : 8192);
  for (;;) {
    if (used > limit) break;
    // Doubles the room but ends at limit + 1, the one extra byte that proves a file too long. With
    // limit 20000 and no hint the sizes are 8192, 16384, 20001. The largest limit passed in is one
    // below SIZE_MAX, so limit + 1 does not wrap to 0.
    if (used == out.size()) out.resize(out.size() <= limit / 2 ? out.size() * 2 : limit + 1);
    std::size_t want = out.size() - used;
    if (want > kMaxChunk) want = kMaxChunk;
    ssize_t n = read(fd, out.data() + used, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  // Cuts off the room that was never filled, including the spare byte after the hint.
  out.resize(used);
  return 0;
}

}  // namespace

// Kind, size and bytes all come from the same descriptor, so they belong to one file even if the
// path is given to another one meanwhile.
Result<std::optional<std::string>> ReadWhole(const std::string& path, bool regular_only,
                                             std::size_t limit) {
  // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer.
  const int flags = O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK : 0);
  int fd;
  do {
    fd = open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure("open", path, errno);
  struct stat st;
  // A failed fstat leaves st unset, so st may be looked at only when known is true.
  const bool known = fstat(fd, &st) == 0;
  if (regular_only && known && !S_ISREG(st.st_mode)) {
    close(fd);
    // Opening a folder for reading succeeds, and read would then fail with EISDIR. Using that code
    // here gives the same message as ReadFile.
    if (S_ISDIR(st.st_mode)) return failure("read", path, EISDIR);
    return Fail("read " + path + ": not a regular file");
  }
  // The size is only a hint: the file may grow or shrink while it is read,
  // and some files (under /proc) report no size at all.
  std::size_t hint = 0;
  if (known && S_ISREG(st.st_mode) && st.st_size > 0) {
    // A file of exactly limit bytes goes on to be read: 10 bytes pass a limit of 10 and give
    // nothing for a limit of 9. The size is known to be positive here, so the cast keeps its
    // value.
    if (static_cast<unsigned long long>(st.st_size) > limit) {
      close(fd);
      return std::nullopt;
    }
    hint = static_cast<std::size_t>(st.st_size);
  }
  std::string data;
  int err = readAll(fd, hint, limit, data);
  close(fd);
  if (err != 0) return failure("read", path, err);
  // Catches what the size check could not: a file that grew after fstat, or one that reports size
  // 0 and still has content.
  if (data.size() > limit) return std::nullopt;
  return data;
}

Result<FileInfo> Stat(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return failure("stat", path, errno);
  return infoOf(st);
}

Result<FileInfo> Lstat(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return failure("lstat", path, errno);
  return infoOf(st);
}

Result<FileId> Identity(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return failure("stat", path, errno);
  return idOf(st);
}

Result<FileId> Lidentity(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return failure("lstat", path, errno);
  return idOf(st);
}

Result<InputFile> InputFile::Open(const std::string& path) {
  const int fd = openNoWait(path);
  if (fd < 0) return failure("open", path, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // Saved first, since close may set errno itself.
    const int err = errno;
    close(fd);
    return failure("read", path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    if (S_ISDIR(st.st_mode)) return failure("read", path, EISDIR);
    return failure("read", path, "not a regular file");
  }
  return InputFile(path, fd, static_cast<int64_t>(st.st_size));
}

// The source is left with -1, so that one object alone closes the descriptor.
InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, -1)),
      size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  // Without this test, moving an object to itself would close the descriptor and then keep its
  // number.
  if (this != &other) {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
  }
  return *this;
}

InputFile::~InputFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

// pread takes its own offset and leaves the descriptor's position alone, so pieces may be read in
// any order. It may return less than asked, hence the loop. An empty out succeeds without a system
// call.
Status InputFile::ReadAt(int64_t offset, std::span<uint8_t> out) {
  const int fd = static_cast<int>(handle_);
  std::size_t used = 0;
  while (used < out.size()) {
    std::size_t want = out.size() - used;
    if (want > kMaxChunk) want = kMaxChunk;
    const ssize_t n = pread(fd, out.data() + used, want, static_cast<off_t>(offset + used));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure("read", path_, errno);
    }
    // The file ended before out was full. A range that runs past the end gives this too: 4 bytes
    // from offset 8 of a 10-byte file yield 2 bytes, then 0.
    if (n == 0) return failure("read", path_, "file shrank while read");
    used += static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::vector<DirEntry>> ReadDir(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return failure("open", path, errno);
  std::vector<DirEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared on each round because the work in between may have set it.
    errno = 0;
    struct dirent* ent = readdir(dir);
    if (ent == nullptr) {
      int err = errno;
      closedir(dir);
      if (err != 0) return failure("readdirent", path, err);
      return entries;
    }
    std::string name = ent->d_name;
    if (name == "." || name == "..") continue;
    // A link has a type of its own, DT_LNK, so a link to a folder counts as no folder here.
    DirEntry entry{name, ent->d_type == DT_DIR};
    if (ent->d_type == DT_UNKNOWN) {
      // Some file systems do not fill in the kind; ask without following
      // a link so that a link is never taken for a directory.
      std::string full = path;
      // Keeps a path that already ends in a slash, such as "/", from getting a second one.
      if (full.empty() || full.back() != '/') full += '/';
      full += name;
      auto info = Lstat(full);
      // One entry that cannot be examined fails the whole listing; the entries gathered so far are
      // dropped.
      if (!info) {
        closedir(dir);
        return Fail(info.error());
      }
      entry.is_dir = info->is_dir;
    }
    entries.push_back(std::move(entry));
  }
}

Result<OutputFile> OutputFile::Create(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure("open", path, errno);
  return OutputFile(path, fd);
}

Result<OutputFile> OutputFile::CreateNew(const std::string& system_path,
                                         const std::string& shown_path) {
  int fd;
  do {
    // O_EXCL makes the test for an existing name and the creation a single step, so two callers
    // cannot both succeed. It refuses a symbolic link under that name too, even a dangling one.
    fd = open(system_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure("open", shown_path, errno);
  struct stat old;
  // lstat, so a link at shown_path is not followed and passes on no mode. fchmod ignores the
  // umask: an old file with mode 0640 gives a new one with exactly 0640.
  if (lstat(shown_path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    (void)fchmod(fd, old.st_mode & 07777);  // a failure leaves the usual 0666 less the umask
  }
  return OutputFile(shown_path, fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // The file held until now is closed without a report, as in the destructor; call Close first
    // where its failure matters.
    if (handle_ >= 0) close(static_cast<int>(handle_));
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

// The system may take only part of the data, so what was taken is cut from the front and the rest
// is offered again. After a failure an unknown part of data may already be in the file.
Status OutputFile::Write(std::string_view data) {
  if (handle_ < 0) return failure("write", path_, "file already closed");
  int fd = static_cast<int>(handle_);
  while (!data.empty()) {
    std::size_t want = data.size() < kMaxChunk ? data.size() : kMaxChunk;
    ssize_t n = write(fd, data.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure("write", path_, errno);
    }
    // Treated as a failure, since trying again without progress could go on for ever.
    if (n == 0) return failure("write", path_, "short write");
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status OutputFile::Sync() {
  if (handle_ < 0) return failure("write", path_, "file already closed");
  int status;
  do {
    status = fsync(static_cast<int>(handle_));
  } while (status != 0 && errno == EINTR);
  // Pipes and devices take no fsync; for them there is nothing to put down.
  if (status != 0 && errno != EINVAL && errno != EROFS) return failure("write", path_, errno);
  return {};
}

void OutputFile::StartWriteback() {
  // Offset 0 with length 0 means from the start to the end of the file. This starts the writing of
  // data pages but does not put down the metadata, so it does not replace Sync.
  if (handle_ >= 0) (void)sync_file_range(static_cast<int>(handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
}

Status OutputFile::Close() {
  if (handle_ < 0) return failure("close", path_, "file already closed");
  // The handle is given up before close is tried. Otherwise the destructor could close the same
  // number again, which may belong to another file by then.
  int fd = static_cast<int>(std::exchange(handle_, -1));
  // On Linux the descriptor is gone even when close reports EINTR, so it is
  // never retried.
  if (close(fd) != 0) return failure("close", path_, errno);
  return {};
}

Status MakeDirs(const std::string& path) {
  struct stat st;
  // An existing folder ends the recursion, so the calls climb only as far as the nearest ancestor
  // that is there.
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return failure("mkdir", path, EEXIST);
  }
  // Parents first; the last separator that is not the path's own end.
  std::string parent = path;
  while (!parent.empty() && parent.back() == '/') parent.pop_back();
  // For "a/b/c/" parent is "a/b/c" and cut is 3, so "a/b" is made first. A single name has no
  // separator, and "/c" has it at 0: neither needs a parent made.
  const size_t cut = parent.rfind('/');
  if (cut != std::string::npos && cut > 0) {
    // The error is passed on unchanged, so it names the ancestor that failed and not the full
    // path.
    if (auto made = MakeDirs(parent.substr(0, cut)); !made) return made;
  }
  // EEXIST counts as success, because another process or thread may have made the folder since the
  // stat above.
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return failure("mkdir", path, errno);
  return {};
}

Status HardLink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) return failure("link", to, errno);
  return {};
}

Status CopyNew(const std::string& from, const std::string& to) {
  int in;
  do {
    in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  } while (in < 0 && errno == EINTR);
  if (in < 0) return failure("open", from, errno);
  int out;
  do {
    // Thanks to O_EXCL the file at to is known to be made by this call, which is what permits
    // removing it on failure below.
    out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (out < 0 && errno == EINTR);
  if (out < 0) {
    const int err = errno;
    close(in);
    return failure("create", to, err);
  }
  std::string buffer(1 << 16, '\0');
  Status status;
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = failure("read", from, errno);
      break;
    }
    if (n == 0) break;
    // A write may take fewer bytes than offered; done counts those of this block already written.
    // A break here leaves only the inner loop, so the status is tested again after it.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        status = w < 0 ? failure("write", to, errno) : failure("write", to, "short write");
        break;
      }
      done += w;
    }
    if (!status) break;
  }
  close(in);
  // close can report a write error that came late, so it also decides whether the copy is good. An
  // earlier failure keeps its own message.
  if (close(out) != 0 && status) status = failure("close", to, errno);
  if (!status) unlink(to.c_str());  // only the half-made copy
  return status;
}

Result<std::string> RealPath(const std::string& path) {
  // With a null buffer realpath allocates the result itself, so it must be released with free.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return failure("realpath", path, errno);
  std::string out = resolved;
  free(resolved);
  return out;
}

Result<long long> ModifiedTime(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return failure("stat", path, errno);
  return static_cast<long long>(st.st_mtime);
}

// The new name takes effect in one step, so others see either the old file or the new one. Both
// paths must lie on the same file system, or rename fails.
Status RenameOver(const std::string& from, const std::string& to, const std::string& shown) {
  if (rename(from.c_str(), to.c_str()) != 0) return failure("rename", shown, errno);
  return {};
}

Status SyncFileSystem(const std::string& path) {
  int fd;
  do {
    // Any descriptor on the file system would do for syncfs; O_DIRECTORY makes a path that is no
    // folder fail with "not a directory".
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure("sync", path, errno);
  const int status = syncfs(fd);
  const int err = errno;
  close(fd);
  if (status != 0) return failure("sync", path, err);
  return {};
}

void RemoveQuietly(const std::string& path) { (void)unlink(path.c_str()); }

Status MakeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return {};
  // Saved before stat can overwrite it.
  const int err = errno;
  struct stat st;
  if (err == EEXIST) {
    // stat follows links, so a link to a folder is accepted as the folder. A dangling link fails
    // here and is reported as not a directory.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return failure("mkdir", path, "not a directory");
  }
  return failure("mkdir", path, err);
}

}  // namespace base

#endif  // _WIN32
