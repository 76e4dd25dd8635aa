/*
 * Checks the reading, listing, querying and writing calls against real files, devices and /proc.
 * Each test builds what it needs in its own temporary folder, and most failures are compared as
 * complete messages, so the operation word and the path are tested along with the reason.
 * Permission cases run their call through AsNobody, since the user who made the files would not be
 * refused. Conditions that are hard to stage come from the system itself: /dev/zero never ends,
 * /dev/full refuses writes, and /proc files report no size.
 */
#ifndef _WIN32
#include "base/fs.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/as_nobody.h"
#include "tests/support/temp_dir.h"

namespace base {
namespace {

using testing_support::ReadWholeFile;
using testing_support::AsNobody;
using testing_support::TempDir;

// Gives "ok" for any success, so a call that should have failed shows up as a plain mismatch.
template <class T>
std::string messageOf(const Result<T>& r) {
  return r ? "ok" : r.error().message;
}

// A tree that nobody may enter except where noted.
class FsTest : public ::testing::Test {
 protected:
  // Lets other users enter the temporary folder. If it were closed to them, the permission tests
  // would get the same "permission denied" from this folder and say nothing about the file under
  // test.
  void SetUp() override { std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755)); }
  TempDir dir_;
};

TEST_F(FsTest, ReadFileReturnsEveryByte) {
  // Covers the empty file, which gives no size hint, sizes around usual block sizes, and 3 MiB
  // plus 7 bytes (3145735), which is no round number of blocks.
  for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{8192}, size_t{3} << 20 | 7}) {
    std::string bytes(size, '\0');
    // The pattern repeats every 251 bytes. That is no divisor of a power of two, so a block put in
    // the wrong place would not match by chance.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    std::string path = dir_.WriteFile(std::to_string(size) + ".bin", bytes);
    auto got = ReadFile(path);
    ASSERT_TRUE(got) << got.error().message;
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not megabytes of
    // data.
    EXPECT_TRUE(*got == bytes) << "size " << size << " read back as " << got->size();
  }
}

TEST_F(FsTest, ReadFileDoesNotTrustTheReportedSize) {
  // Files under /proc report size 0 and still have content.
  auto got = ReadFile("/proc/self/status");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_NE(got->find("Name:"), std::string::npos);
}

TEST_F(FsTest, ReadFileErrors) {
  std::string missing = dir_.Path("missing.bmp");
  EXPECT_EQ(messageOf(ReadFile(missing)), "open " + missing + ": no such file or directory");
  std::string sub = dir_.MakeDir("sub");
  // The open of a folder succeeds and the read is what fails, hence "read" and not "open" in the
  // message.
  EXPECT_EQ(messageOf(ReadFile(sub)), "read " + sub + ": is a directory");
  std::string secret = dir_.WriteFile("secret.bmp", "x");
  std::filesystem::permissions(secret, std::filesystem::perms(0600));
  EXPECT_EQ(AsNobody([&] { return messageOf(ReadFile(secret)); }),
            "open " + secret + ": permission denied");
}

// A FIFO would block the open and a device could be read for ever; only
// regular files (and folders, with ReadFile's message) get an answer.
TEST_F(FsTest, ReadRegularFileRefusesEverythingElse) {
  std::string fifo = dir_.Path("x.bmp");
  // No writer ever opens this FIFO, so an open that waited for one would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(messageOf(ReadRegularFile(fifo)), "read " + fifo + ": not a regular file");
  EXPECT_EQ(messageOf(ReadRegularFile("/dev/zero")), "read /dev/zero: not a regular file");
  std::string sub = dir_.MakeDir("sub");
  EXPECT_EQ(messageOf(ReadRegularFile(sub)), "read " + sub + ": is a directory");
  std::string missing = dir_.Path("missing.bmp");
  EXPECT_EQ(messageOf(ReadRegularFile(missing)),
            "open " + missing + ": no such file or directory");
  auto got = ReadRegularFile(dir_.WriteFile("a.bmp", "BM"));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "BM");
}

// With a limit, a longer file gives nothing: known from its size, or (for a
// file that reports none, as under /proc) from reading one byte past it.
TEST_F(FsTest, ReadRegularFileWithALimit) {
  const std::string ten = dir_.WriteFile("ten", "0123456789");
  // 10 is the edge: a file of exactly the limit is still returned. The larger limits must not
  // change the bytes.
  for (std::size_t limit : {10, 11, 1000}) {
    auto got = ReadRegularFile(ten, limit);
    ASSERT_TRUE(got) << got.error().message;
    ASSERT_TRUE(*got) << limit;
    EXPECT_EQ(**got, "0123456789");
  }
  // Both are below the reported size of 10, so the answer is known before anything is read.
  for (std::size_t limit : {0, 9}) {
    auto got = ReadRegularFile(ten, limit);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_FALSE(*got) << limit;
  }
  // An empty file fits a limit of 0. The result must be an empty string, which is not the same as
  // no string.
  auto empty = ReadRegularFile(dir_.WriteFile("empty", ""), 0);
  ASSERT_TRUE(empty && *empty);
  EXPECT_EQ(**empty, "");
  // The reported size is 0, so the size check lets it pass and only the bytes read show that it is
  // longer than 16.
  auto status = ReadRegularFile("/proc/self/status", 16);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_FALSE(*status);
  // The kind is checked before the limit, so a device is an error and not merely a file that is
  // too long.
  EXPECT_EQ(messageOf(ReadRegularFile("/dev/zero", 16)), "read /dev/zero: not a regular file");
  EXPECT_EQ(messageOf(ReadRegularFile(dir_.Path("missing"), 16)),
            "open " + dir_.Path("missing") + ": no such file or directory");
}

// InputFile opens what ReadRegularFile reads, with the same refusals, and
// reads pieces of it exactly.
TEST_F(FsTest, InputFileReadsPiecesOfRegularFilesOnly) {
  std::string fifo = dir_.Path("x.bmp");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string sub = dir_.MakeDir("sub");
  std::string missing = dir_.Path("missing.bmp");
  EXPECT_EQ(messageOf(InputFile::Open(fifo)), "read " + fifo + ": not a regular file");
  EXPECT_EQ(messageOf(InputFile::Open("/dev/zero")), "read /dev/zero: not a regular file");
  EXPECT_EQ(messageOf(InputFile::Open(sub)), "read " + sub + ": is a directory");
  EXPECT_EQ(messageOf(InputFile::Open(missing)), "open " + missing + ": no such file or directory");

  const std::string path = dir_.WriteFile("a.bmp", "0123456789");
  auto file = InputFile::Open(path);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->size(), 10);
  uint8_t piece[4];
  // Four bytes from offset 3 are the digits 3 to 6.
  ASSERT_TRUE(file->ReadAt(3, piece));
  EXPECT_EQ(std::string(piece, piece + 4), "3456");
  // Bytes 8 and 9 are there and the next read finds the end. The file has not shrunk, but a range
  // past the end gets the same message.
  EXPECT_EQ(messageOf(file->ReadAt(8, piece)), "read " + path + ": file shrank while read");
  // Cuts the file while it is open. The next ReadAt gets 2 of its 4 bytes and then the end.
  ASSERT_EQ(truncate(path.c_str(), 2), 0);
  EXPECT_EQ(messageOf(file->ReadAt(0, piece)), "read " + path + ": file shrank while read");
}

TEST_F(FsTest, IdentityTellsTheSameFileUnderAnyName) {
  const std::string a = dir_.WriteFile("a", "x");
  // The same content as a, so that only the identity can tell the two apart.
  const std::string b = dir_.WriteFile("b", "x");
  ASSERT_EQ(symlink(a.c_str(), dir_.Path("link").c_str()), 0);
  EXPECT_EQ(*Identity(a), *Identity(dir_.path() + "/./a"));
  EXPECT_EQ(*Identity(a), *Identity(dir_.Path("link")));
  // Without following, the link is a file of its own with its own inode.
  EXPECT_NE(*Lidentity(a), *Lidentity(dir_.Path("link")));
  EXPECT_NE(*Identity(a), *Identity(b));
  EXPECT_EQ(messageOf(Identity(dir_.Path("none"))),
            "stat " + dir_.Path("none") + ": no such file or directory");
}

TEST_F(FsTest, StatFollowsLinksLstatDoesNot) {
  std::string file = dir_.WriteFile("file", "x");
  std::string folder = dir_.MakeDir("folder");
  std::filesystem::create_symlink(folder, dir_.Path("to_folder"));
  std::filesystem::create_symlink(file, dir_.Path("to_file"));
  std::filesystem::create_symlink(dir_.Path("nowhere"), dir_.Path("dangling"));
  const struct {
    const char* name;
    std::string stat;  // "dir", "file" or the error's reason
    std::string lstat;
  } cases[] = {
      {"file", "file", "file"},
      {"folder", "dir", "dir"},
      {"to_folder", "dir", "link"},
      {"to_file", "file", "link"},
      {"dangling", "no such file or directory", "link"},
      {"nowhere", "no such file or directory", "no such file or directory"},
      {"file/x", "not a directory", "not a directory"},
  };
  // Reduces a result to one word, or to the bare reason of its error, so the table needs no
  // temporary paths. A message that does not start with the operation and path comes back as "bad
  // message" and matches no row.
  auto kind = [](const Result<FileInfo>& info, const std::string& op, const std::string& path) {
    if (!info) {
      std::string prefix = op + " " + path + ": ";
      const std::string& m = info.error().message;
      return m.starts_with(prefix) ? m.substr(prefix.size()) : "bad message: " + m;
    }
    // Being a link and a folder at once would be a contradiction, so it gets a text that no row
    // expects.
    if (info->is_link) return std::string(info->is_dir ? "dir link?" : "link");
    return std::string(info->is_dir ? "dir" : "file");
  };
  for (const auto& c : cases) {
    std::string path = dir_.Path(c.name);
    EXPECT_EQ(kind(Stat(path), "stat", path), c.stat) << c.name;
    EXPECT_EQ(kind(Lstat(path), "lstat", path), c.lstat) << c.name;
  }
}

TEST_F(FsTest, LstatPermissionDenied) {
  std::string closed = dir_.MakeDir("closed");
  dir_.WriteFile("closed/p", "x");
  // The folder is closed, not the file: lstat needs no permission on the file itself, but it must
  // be able to search the folder above it.
  std::filesystem::permissions(closed, std::filesystem::perms(0700));
  std::string p = dir_.Path("closed/p");
  EXPECT_EQ(AsNobody([&] { return messageOf(Lstat(p)); }), "lstat " + p + ": permission denied");
}

TEST_F(FsTest, ReadDirListsEntriesWithTheirKind) {
  dir_.WriteFile("a.bmp", "");
  dir_.MakeDir("sub");
  dir_.WriteFile("sub/inner", "");
  std::filesystem::create_symlink(dir_.Path("sub"), dir_.Path("link"));
  std::filesystem::create_symlink(dir_.Path("nowhere"), dir_.Path("dangling"));
  auto entries = ReadDir(dir_.path());
  ASSERT_TRUE(entries) << entries.error().message;
  std::vector<std::string> got;
  // A slash marks the folders, so one list of strings checks names and kinds together.
  for (const DirEntry& e : *entries) got.push_back(e.name + (e.is_dir ? "/" : ""));
  // The listing comes in the system's order, which is not fixed, so it is sorted before the
  // comparison.
  std::sort(got.begin(), got.end());
  // "inner" is absent because folders are not descended into, and the link to sub has no slash
  // because it is not followed.
  EXPECT_EQ(got, (std::vector<std::string>{"a.bmp", "dangling", "link", "sub/"}));

  auto empty = ReadDir(dir_.MakeDir("empty"));
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_TRUE(empty->empty());
}

TEST_F(FsTest, ReadDirErrors) {
  std::string missing = dir_.Path("missing");
  EXPECT_EQ(messageOf(ReadDir(missing)), "open " + missing + ": no such file or directory");
  std::string file = dir_.WriteFile("file", "x");
  // opendir itself refuses a plain file, so the failure is reported as an open.
  EXPECT_EQ(messageOf(ReadDir(file)), "open " + file + ": not a directory");
  std::string closed = dir_.MakeDir("closed");
  std::filesystem::permissions(closed, std::filesystem::perms(0700));
  EXPECT_EQ(AsNobody([&] { return messageOf(ReadDir(closed)); }),
            "open " + closed + ": permission denied");
}

TEST_F(FsTest, OutputFileCreatesAndTruncates) {
  std::string path = dir_.WriteFile("out.csv", std::string(10000, 'o'));
  auto file = OutputFile::Create(path);
  ASSERT_TRUE(file) << file.error().message;
  // Read before the first Write, which shows that Create itself empties the file.
  EXPECT_EQ(ReadWholeFile(path), "") << "an existing file is truncated";
  ASSERT_TRUE(file->Write("one,"));
  ASSERT_TRUE(file->Write(""));
  ASSERT_TRUE(file->Write(std::string(70000, 'x')));
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(ReadWholeFile(path), "one," + std::string(70000, 'x'));
}

TEST_F(FsTest, OutputFileModeFollowsTheUmask) {
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    std::string path = dir_.Path(std::to_string(mask) + ".csv");
    // The umask belongs to the whole process. It is put back before the first assertion, which
    // could otherwise leave the test with it changed.
    mode_t old = umask(mask);
    auto file = OutputFile::Create(path);
    umask(old);
    ASSERT_TRUE(file) << file.error().message;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The three masks give 0666, 0644 and 0600.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "umask " << mask;
  }
}

TEST_F(FsTest, OutputFileErrors) {
  std::string missing = dir_.Path("no/such/dir.csv");
  EXPECT_EQ(messageOf(OutputFile::Create(missing)),
            "open " + missing + ": no such file or directory");
  std::string sub = dir_.MakeDir("sub");
  EXPECT_EQ(messageOf(OutputFile::Create(sub)), "open " + sub + ": is a directory");

  // This device can be opened, but each write to it fails as if the disk were full.
  auto full = OutputFile::Create("/dev/full");
  ASSERT_TRUE(full) << full.error().message;
  auto written = full->Write("x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "write /dev/full: no space left on device");
  // A failed write leaves the file open, so the first Close still works and only the second is
  // refused.
  EXPECT_TRUE(full->Close());
  EXPECT_EQ(messageOf(full->Close()), "close /dev/full: file already closed");
  EXPECT_EQ(messageOf(full->Write("x")), "write /dev/full: file already closed");
}

TEST_F(FsTest, OutputFileMovesItsDescriptor) {
  std::string path = dir_.Path("moved.csv");
  auto created = OutputFile::Create(path);
  ASSERT_TRUE(created) << created.error().message;
  OutputFile file = std::move(*created);
  EXPECT_FALSE(created->Write("lost"));  // the moved-from object holds nothing
  // Holds an open descriptor of its own, so the assignment below must close that one before it
  // takes over the other.
  OutputFile other = std::move(*OutputFile::Create(dir_.Path("other.csv")));
  other = std::move(file);
  ASSERT_TRUE(other.Write("kept"));
  ASSERT_TRUE(other.Close());
  // "kept" alone shows that the descriptor of moved.csv arrived and that the refused write left
  // nothing behind.
  EXPECT_EQ(ReadWholeFile(path), "kept");
}

}  // namespace
}  // namespace base
namespace base {
namespace {

// A new folder, one already there, a file in the way, a missing parent.
TEST(MakeDir, MakesOrFindsTheFolder) {
  testing_support::TempDir dir;
  dir.WriteFile("file", "x");
  EXPECT_TRUE(MakeDir(dir.Path("new")));
  auto info = Stat(dir.Path("new"));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->is_dir);
  // This time mkdir finds the name taken, and the stat after it shows a folder, so the call
  // succeeds.
  EXPECT_TRUE(MakeDir(dir.Path("new")));
  auto file = MakeDir(dir.Path("file"));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message, "mkdir " + dir.Path("file") + ": not a directory");
  // Unlike MakeDirs, MakeDir makes no parents, so the missing "none" is an error.
  auto orphan = MakeDir(dir.Path("none/new"));
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().message, "mkdir " + dir.Path("none/new") + ": no such file or directory");
}

TEST(SyncFileSystem, TakesAFolder) {
  testing_support::TempDir dir;
  const std::string file = dir.WriteFile("file", "x");
  // Shows that the call is accepted for a folder; whether the bytes are on the disk cannot be seen
  // from here.
  EXPECT_TRUE(SyncFileSystem(dir.path()));
  auto missing = SyncFileSystem(dir.Path("none"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "sync " + dir.Path("none") + ": no such file or directory");
  auto not_folder = SyncFileSystem(file);
  ASSERT_FALSE(not_folder);
  EXPECT_EQ(not_folder.error().message, "sync " + file + ": not a directory");
}

}  // namespace
}  // namespace base

#endif
