/*
 * Implements the file-system layer on the wide Win32 API. A narrow path goes through systemName,
 * which widens it and lifts the length limit, then to a system call; a failure comes back as "<op>
 * <path>: <reason>" through the two failure overloads. Free functions open a handle, query it and
 * close it before they return, saving GetLastError first because closing may overwrite it.
 * InputFile and OutputFile instead own their handle as an integer, where -1 means none, and moving
 * an object hands that ownership on. Several messages use fixed words instead of the system's, so
 * that callers see the same text as on Linux.
 */
#ifdef _WIN32

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/fs.h"
#include "base/fs_platform.h"
#include "base/utf16.h"

namespace base {
namespace {

// Changes only the bytes A to Z, so multi-byte UTF-8 sequences pass through intact and the result
// does not depend on the locale.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The system's text for a Win32 error code, in English where the system has
// it, without the closing full stop, lower-cased.
std::string reason(DWORD err) {
  // Some system texts hold placeholders such as %1. No arguments are passed here, so inserts must
  // be ignored or formatting those texts would fail.
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t buf[512];
  DWORD n = FormatMessageW(flags, nullptr, err, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                           buf, 512, nullptr);
  // Without English texts installed, language 0 lets the system choose one; if that fails too, the
  // bare number is reported.
  if (n == 0) n = FormatMessageW(flags, nullptr, err, 0, buf, 512, nullptr);
  if (n == 0) return "winapi error #" + std::to_string(err);
  // System texts end in a full stop and a line break: "Access is denied.\r\n" becomes "access is
  // denied", ready to stand at the end of a longer message.
  while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ' ||
                   buf[n - 1] == L'.')) {
    --n;
  }
  return lowerAscii(Narrow(std::wstring_view(buf, n)));
}

// The code is passed in, not fetched here, because the formatting calls in reason would overwrite
// the thread's last error.
std::unexpected<Error> failure(const char* op, const std::string& path, DWORD err) {
  return Fail(std::string(op) + " " + path + ": " + reason(err));
}

// For conditions that have no system code, or whose wording must be the same on every platform.
std::unexpected<Error> failure(const char* op, const std::string& path, const char* why) {
  return Fail(std::string(op) + " " + path + ": " + why);
}

// The name to hand to the system. Long names get the "\\?\" form, which
// lifts the limit of 260 units but takes only full paths with backslashes.
std::wstring systemName(const std::string& path) {
  std::wstring wide = Widen(path);
  // The threshold lies below 260 to leave room for what is added later, such as the "\*" in
  // ReadDir, and for CreateDirectoryW, whose own limit is lower. A name that already has the
  // prefix must not get it twice.
  if (wide.size() < 240 || wide.starts_with(L"\\\\?\\")) return wide;
  // With no buffer the call returns the size needed including the closing null; on success it
  // returns the length without it. A full path of 300 units gives need 301 and got 300.
  const DWORD need = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (need == 0) return wide;
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
  // The current folder can change between the two calls and make the result longer than need; the
  // plain name is then used as it is.
  if (got == 0 || got >= need) return wide;
  full.resize(got);
  if (full.starts_with(L"\\\\.\\")) return full;  // a device
  // A network path takes the longer prefix in place of its two backslashes: "\\server\share\x"
  // becomes "\\?\UNC\server\share\x".
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Symbolic links and junctions are the reparse points that stand for another
// path; other tags (cloud files, deduplication) are ordinary files and
// folders to the user.
bool isLinkTag(DWORD tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

// Any handle-less query: FILE_FLAG_BACKUP_SEMANTICS opens folders too.
HANDLE openForQuery(const std::wstring& name, DWORD extra) {
  // Access 0 asks for attributes only, so a file that others hold open for reading or writing can
  // still be queried. With extra 0 links are followed; FILE_FLAG_OPEN_REPARSE_POINT opens the link
  // itself. The caller closes the handle.
  return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extra, nullptr);
}

bool isDirectory(const std::wstring& name) {
  const DWORD attrs = GetFileAttributesW(name.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing name would pass
  // for a folder.
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A hidden or system file that may be written: not read-only, no folder.
bool isHiddenFile(const std::wstring& name) {
  const DWORD attrs = GetFileAttributesW(name.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES &&
         (attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0 &&
         (attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

// One call moves at most this much; DWORD counts stay far from overflow.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// Reads everything from the handle into out, but stops once more than limit
// bytes have come; the error code, or 0.
DWORD readAll(HANDLE h, std::size_t hint, std::size_t limit, std::string& out) {
  std::size_t used = 0;
  // One byte more than the hint lets the read that finds the end fit without growing: for 100
  // bytes the buffer is 101, the first read brings 100 and the second 0.
  out.resize(hint > 0 ? hint + 1 : 8192);
  for (;;) {
    if (used > limit) break;
    // Doubles the buffer until that would pass the limit, then takes limit + 1, enough to show
    // that the input is too long. With a limit of 20000 the sizes run 8192, 16384, 20001.
    if (used == out.size()) out.resize(out.size() <= limit / 2 ? out.size() * 2 : limit + 1);
    std::size_t want = out.size() - used;
    // ReadFile takes a 32-bit count. Uncapped, a request of exactly 4 GiB would be cast to 0 and
    // its empty result taken for the end.
    if (want > kMaxChunk) want = kMaxChunk;
    DWORD got = 0;
    if (!::ReadFile(h, out.data() + used, static_cast<DWORD>(want), &got, nullptr)) {
      const DWORD err = GetLastError();
      // A pipe whose writer has closed reports a broken pipe; that is the normal end of its data,
      // not a failure.
      if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) break;
      return err;
    }
    if (got == 0) break;
    used += got;
  }
  // Cuts off the part of the buffer that no read has filled.
  out.resize(used);
  return 0;
}

}  // namespace

// Three outcomes: the bytes, nullopt when there are more than limit of them, or an error. An empty
// file gives an empty string, not nullopt.
Result<std::optional<std::string>> ReadWhole(const std::string& path, bool regular_only,
                                             std::size_t limit) {
  const std::wstring name = systemName(path);
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Saved first, since isDirectory makes a system call that may replace it.
    const DWORD err = GetLastError();
    // Windows refuses to open a folder as a file; say what Linux says when
    // the read fails, so the message reads the same on both systems.
    if (err == ERROR_ACCESS_DENIED && isDirectory(name)) {
      return failure("read", path, "is a directory");
    }
    return failure("open", path, err);
  }
  // Turns away pipes, consoles and other devices, whose reads could wait for input without end.
  if (regular_only && GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return Fail("read " + path + ": not a regular file");
  }
  // The size is only a hint: the file may change while it is read.
  std::size_t hint = 0;
  LARGE_INTEGER size;
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0) {
    // A file already known to be too long is refused before anything is read or allocated.
    if (static_cast<unsigned long long>(size.QuadPart) > limit) {
      CloseHandle(h);
      return std::nullopt;
    }
    // For a reported size of 2^40 bytes or more the hint stays 0, so the buffer grows with the
    // data that arrives instead of being allocated at once.
    if (static_cast<unsigned long long>(size.QuadPart) < (std::size_t{1} << 40)) {
      hint = static_cast<std::size_t>(size.QuadPart);
    }
  }
  std::string data;
  const DWORD err = readAll(h, hint, limit, data);
  CloseHandle(h);
  if (err != 0) return failure("read", path, err);
  // Needed besides the size check above: the file may have grown meanwhile, or the handle may have
  // given no size.
  if (data.size() > limit) return std::nullopt;
  return data;
}

Result<FileInfo> Stat(const std::string& path) {
  // Opening the path follows every link to the file or folder at its end.
  HANDLE h = openForQuery(systemName(path), 0);
  if (h == INVALID_HANDLE_VALUE) return failure("stat", path, GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info);
  // Taken before CloseHandle, which may change it; the value counts only when ok is false.
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (!ok) return failure("stat", path, err);
  FileInfo out;
  out.is_dir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return out;
}

Result<FileInfo> Lstat(const std::string& path) {
  const std::wstring name = systemName(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  // This call describes a link itself, not its target, which is what sets Lstat apart from Stat.
  if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD err = GetLastError();
    // Devices (NUL, CON) have no attributes but open as character files.
    HANDLE h = openForQuery(name, 0);
    if (h != INVALID_HANDLE_VALUE) {
      const bool device = GetFileType(h) == FILE_TYPE_CHAR;
      CloseHandle(h);
      if (device) {
        FileInfo out;
        out.is_device = true;
        return out;
      }
    }
    // Reports the code of the first call, not whatever the device probe left behind.
    return failure("lstat", path, err);
  }
  FileInfo out;
  out.is_dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Only the tag tells a link from other reparse points; it is read from
    // the point itself, not from where it leads.
    HANDLE h = openForQuery(name, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) return failure("lstat", path, GetLastError());
    FILE_ATTRIBUTE_TAG_INFO tag;
    const bool ok = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag);
    const DWORD err = GetLastError();
    CloseHandle(h);
    if (!ok) return failure("lstat", path, err);
    out.is_link = isLinkTag(tag.ReparseTag);
    // A link to a folder carries the directory attribute as well. Clearing it keeps a link from
    // being taken for a real folder; ReadDir follows the same rule.
    if (out.is_link) out.is_dir = false;
  }
  return out;
}

namespace {

// Shared by Identity and Lidentity: op is the word for the message, and extra decides whether a
// link is followed.
Result<FileId> identityOf(const std::string& path, const char* op, DWORD extra) {
  HANDLE h = openForQuery(systemName(path), extra);
  if (h == INVALID_HANDLE_VALUE) return failure(op, path, GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info);
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (!ok) return failure(op, path, err);
  // The volume's serial number and the 64-bit file index together name the file, so hard links to
  // one file give equal values. The high half is widened before the shift, since a 32-bit value
  // cannot be shifted by 32: high 1 and low 5 give 4294967301.
  return FileId{info.dwVolumeSerialNumber,
                static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

}  // namespace

Result<FileId> Identity(const std::string& path) { return identityOf(path, "stat", 0); }

Result<FileId> Lidentity(const std::string& path) {
  return identityOf(path, "lstat", FILE_FLAG_OPEN_REPARSE_POINT);
}

// Accepts disk files only, because ReadAt needs positions. Delete sharing is not granted, so
// others cannot delete or rename the file while it is open. The size is the one at opening.
Result<InputFile> InputFile::Open(const std::string& path) {
  const std::wstring name = systemName(path);
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_ACCESS_DENIED && isDirectory(name)) {
      return failure("read", path, "is a directory");
    }
    return failure("open", path, err);
  }
  LARGE_INTEGER size;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
    CloseHandle(h);
    return failure("read", path, "not a regular file");
  }
  return InputFile(path, reinterpret_cast<std::intptr_t>(h), size.QuadPart);
}

// The source is left with -1, so its destructor closes nothing and the handle has a single owner.
InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, -1)),
      size_(other.size_) {}

// Closes the handle held so far before taking the other one. Without the self check, a self-move
// would close the handle and then keep its dead value.
InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
  }
  return *this;
}

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Fills the whole of out or fails; a partial read is not reported as success. An empty span
// succeeds without a system call.
Status InputFile::ReadAt(int64_t offset, std::span<uint8_t> out) {
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  std::size_t used = 0;
  while (used < out.size()) {
    std::size_t want = out.size() - used;
    if (want > kMaxChunk) want = kMaxChunk;
    const uint64_t at = static_cast<uint64_t>(offset) + used;
    // The position travels with each call, so reads do not depend on a current file position. The
    // handle was not opened for overlapped use, so ReadFile still waits for the data.
    OVERLAPPED place = {};
    // The 64-bit position is split in two: 4294967301 gives Offset 5 and OffsetHigh 1.
    place.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!::ReadFile(h, out.data() + used, static_cast<DWORD>(want), &got, &place)) {
      const DWORD err = GetLastError();
      // With an explicit position, reading at or past the end fails with this code instead of
      // returning 0 bytes. The caller asked for bytes that should exist, so the file must have
      // become shorter.
      if (err == ERROR_HANDLE_EOF) return failure("read", path_, "file shrank while read");
      return failure("read", path_, err);
    }
    if (got == 0) return failure("read", path_, "file shrank while read");
    used += got;
  }
  return {};
}

// Entries come in the order the system lists them, unsorted. An error in mid-listing drops the
// entries gathered so far and returns only the failure.
Result<std::vector<DirEntry>> ReadDir(const std::string& path) {
  std::wstring pattern = systemName(path);
  // "C:" names the drive's current folder, so nothing goes between it and "*".
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' &&
      !(pattern.size() == 2 && pattern[1] == L':')) {
    pattern += L'\\';
  }
  // "d" and "d\" both become "d\*", "C:" becomes "C:*", and an empty path becomes "*", which lists
  // the current folder.
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<DirEntry> entries;
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // The root of an empty drive has no "." to find.
    if (err == ERROR_FILE_NOT_FOUND && isDirectory(systemName(path))) return entries;
    return failure("open", path, err);
  }
  for (;;) {
    // A view into data, which the next FindNextFileW overwrites; the name is converted before
    // that.
    const std::wstring_view wname = data.cFileName;
    if (wname != L"." && wname != L"..") {
      const DWORD attrs = data.dwFileAttributes;
      bool is_dir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
      // For a reparse point the listing carries its tag in dwReserved0.
      if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && isLinkTag(data.dwReserved0)) is_dir = false;
      entries.push_back(DirEntry{Narrow(wname), is_dir});
    }
    if (!FindNextFileW(find, &data)) {
      const DWORD err = GetLastError();
      FindClose(find);
      if (err != ERROR_NO_MORE_FILES) return failure("readdirent", path, err);
      return entries;
    }
  }
}

// Makes the file or empties an existing one at once, so the old contents are gone even if nothing
// is written afterwards.
Result<OutputFile> OutputFile::Create(const std::string& path) {
  const std::wstring name = systemName(path);
  const DWORD access = GENERIC_READ | GENERIC_WRITE;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE h = CreateFileW(name.c_str(), access, share, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  // isHiddenFile leaves out read-only files and folders, so for those the first refusal stands and
  // is reported.
  if (err == ERROR_ACCESS_DENIED && isHiddenFile(name)) {
    // CREATE_ALWAYS refuses an existing hidden or system file; truncating it
    // in place keeps its attributes, as rewriting a file does on Linux.
    h = CreateFileW(name.c_str(), access, share, nullptr, TRUNCATE_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  }
  if (h == INVALID_HANDLE_VALUE) return failure("open", path, err);
  return OutputFile(path, reinterpret_cast<std::intptr_t>(h));
}

// Creates system_path but names shown_path in this and all later messages, so a temporary name
// stays out of sight. CREATE_NEW fails when the name is taken, so an existing file is not
// overwritten.
Result<OutputFile> OutputFile::CreateNew(const std::string& system_path,
                                         const std::string& shown_path) {
  // If the file at shown_path is hidden, the new one is made hidden too and can replace it without
  // becoming visible. A missing file or a folder there gives normal attributes.
  const DWORD old = GetFileAttributesW(systemName(shown_path).c_str());
  const DWORD attrs = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                              (old & FILE_ATTRIBUTE_HIDDEN) != 0
                          ? FILE_ATTRIBUTE_HIDDEN
                          : FILE_ATTRIBUTE_NORMAL;
  HANDLE h = CreateFileW(systemName(system_path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ, nullptr, CREATE_NEW, attrs, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // The same words as Linux, so that a taken name is told apart alike.
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) {
      return failure("open", shown_path, "file exists");
    }
    return failure("open", shown_path, err);
  }
  return OutputFile(shown_path, reinterpret_cast<std::intptr_t>(h));
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

// As for InputFile: the old handle is closed first, and the self check keeps the object from
// closing the handle it goes on using.
OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

// Closes what Close has not, but drops any error; call Close to learn of one.
OutputFile::~OutputFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Repeats until the system has taken all of data. The closed check comes first, so even an empty
// write fails after Close or on a moved-from object.
Status OutputFile::Write(std::string_view data) {
  if (handle_ == -1) return failure("write", path_, "file already closed");
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  while (!data.empty()) {
    const std::size_t want = data.size() < kMaxChunk ? data.size() : kMaxChunk;
    DWORD wrote = 0;
    if (!WriteFile(h, data.data(), static_cast<DWORD>(want), &wrote, nullptr)) {
      return failure("write", path_, GetLastError());
    }
    // Without this, a call that succeeds but takes nothing would repeat forever.
    if (wrote == 0) return failure("write", path_, "short write");
    data.remove_prefix(wrote);
  }
  return {};
}

Status OutputFile::Sync() {
  if (handle_ == -1) return failure("write", path_, "file already closed");
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  // Devices (NUL) take no flush; for them there is nothing to put down.
  if (GetFileType(h) == FILE_TYPE_DISK && !FlushFileBuffers(h)) {
    return failure("write", path_, GetLastError());
  }
  return {};
}

// Does nothing here; data is put on disk by Sync.
void OutputFile::StartWriteback() {}

Status OutputFile::Close() {
  if (handle_ == -1) return failure("close", path_, "file already closed");
  // The handle is given up before the close is tried, so neither a second Close nor the destructor
  // closes it again, even after a failure.
  HANDLE h = reinterpret_cast<HANDLE>(std::exchange(handle_, -1));
  if (!CloseHandle(h)) return failure("close", path_, GetLastError());
  return {};
}

// Works from the full path upwards by recursion, then creates on the way back. For "C:\a\b" with
// neither folder present it calls itself with "C:\a", stops there because the next cut follows the
// colon, makes "C:\a" and then "C:\a\b". A folder that exists is success; a file of that name is
// an error.
Status MakeDirs(const std::string& path) {
  const std::wstring name = systemName(path);
  const DWORD attrs = GetFileAttributesW(name.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) {
    if ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return failure("mkdir", path, ERROR_ALREADY_EXISTS);
  }
  std::string parent = path;
  while (!parent.empty() && (parent.back() == '\\' || parent.back() == '/')) parent.pop_back();
  const size_t cut = parent.find_last_of("\\/");
  // "C:" and "\\server\share" are not made; they exist or the call fails.
  if (cut != std::string::npos && cut > 0 && parent[cut - 1] != ':' &&
      parent.find_first_not_of("\\/") < cut) {
    if (auto made = MakeDirs(parent.substr(0, cut)); !made) return made;
  }
  if (!CreateDirectoryW(name.c_str(), nullptr)) {
    const DWORD err = GetLastError();
    // Another process may have made the folder since the check above; that counts as success.
    if (err != ERROR_ALREADY_EXISTS) return failure("mkdir", path, err);
  }
  return {};
}

// Replaces an existing file at to, and returns only once the move has reached the disk. Copying is
// not allowed as a substitute, so a move to another volume fails. Errors name shown, as from may
// be a temporary name.
Status RenameOver(const std::string& from, const std::string& to, const std::string& shown) {
  if (!MoveFileExW(systemName(from).c_str(), systemName(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return failure("rename", shown, GetLastError());
  }
  return {};
}

// A volume's flush needs an administrator (see fs.h).
Status SyncFileSystem(const std::string&) { return {}; }

Status HardLink(const std::string& from, const std::string& to) {
  // The system call takes the new name first, the reverse of this function's order.
  if (!CreateHardLinkW(systemName(to).c_str(), systemName(from).c_str(), nullptr)) {
    return failure("link", to, GetLastError());
  }
  return {};
}

Status CopyNew(const std::string& from, const std::string& to) {
  const std::wstring source = systemName(from);
  // CopyFileW does not say which of the two paths failed. Checking the source first lets a missing
  // one be reported under its own name; later failures are put down to the target.
  if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return failure("open", from, GetLastError());
  }
  // Fails when to exists; a half-made copy is removed by the system.
  if (!CopyFileW(source.c_str(), systemName(to).c_str(), TRUE)) {
    return failure("create", to, GetLastError());
  }
  return {};
}

Result<std::string> RealPath(const std::string& path) {
  HANDLE h = openForQuery(systemName(path), 0);
  if (h == INVALID_HANDLE_VALUE) return failure("realpath", path, GetLastError());
  std::wstring out(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), 0);
  // When the buffer is too small, n is the size needed with the closing null; otherwise it is the
  // length without it. A path of 300 units first gives 301, and the second call then fits.
  if (n >= out.size()) {
    out.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), 0);
  }
  const DWORD err = GetLastError();
  CloseHandle(h);
  if (n == 0 || n >= out.size()) return failure("realpath", path, err);
  out.resize(n);
  // The system answers in the prefixed form. The 8 units of "\\?\UNC\" turn back into two
  // backslashes, and the plain prefix of 4 units is dropped.
  if (out.starts_with(L"\\\\?\\UNC\\")) out = L"\\\\" + out.substr(8);
  else if (out.starts_with(L"\\\\?\\")) out = out.substr(4);
  return Narrow(out);
}

Result<long long> ModifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(systemName(path).c_str(), GetFileExInfoStandard, &data)) {
    return failure("stat", path, GetLastError());
  }
  // 100-nanosecond intervals since 1601; 11 644 473 600 s separate the epochs.
  const unsigned long long ticks =
      (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  // Gives whole seconds since 1970: 116444736000000000 ticks come to 11644473600 s and so to 0.
  // The cast to signed comes before the subtraction, so earlier times turn out negative instead of
  // wrapping round.
  return static_cast<long long>(ticks / 10000000ULL) - 11644473600LL;
}

// For clean-up where a failure changes nothing for the caller: a missing, locked or read-only file
// is passed over without a word. Folders are not removed.
void RemoveQuietly(const std::string& path) { (void)DeleteFileW(systemName(path).c_str()); }

// Makes one level only, so unlike with MakeDirs the parent must exist. It creates first and looks
// afterwards, which leaves no gap between a check and the creation; a folder already there is
// success.
Status MakeDir(const std::string& path) {
  const std::wstring name = systemName(path);
  if (CreateDirectoryW(name.c_str(), nullptr)) return {};
  const DWORD err = GetLastError();
  if (err == ERROR_ALREADY_EXISTS) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return failure("mkdir", path, "not a directory");
  }
  return failure("mkdir", path, err);
}

}  // namespace base

#endif  // _WIN32
