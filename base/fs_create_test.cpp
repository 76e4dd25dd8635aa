/*
 * Exercises the calls that create folders, links and copies, and two path queries, on real files
 * in a temporary folder made anew for each test. A small helper turns a Status into "ok" or its
 * message, so one comparison covers success and the exact error text, path included. The tests
 * look at the disk through plain POSIX calls as well, so a call that reports success but does
 * nothing is noticed.
 */
#ifndef _WIN32
// Creating folders, links and copies: never over an existing file, and the
// errors name the path that failed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "base/fs.h"
#include "tests/support/temp_dir.h"

namespace base {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;

std::string messageOf(const Status& s) { return s ? "ok" : s.error().message; }

TEST(CreateFiles, NeverReplaceAnExistingFile) {
  TempDir dir;
  const std::string from = dir.WriteFile("from.bmp", "new bytes");
  const std::string taken = dir.WriteFile("taken.bmp", "old bytes");
  EXPECT_EQ(messageOf(HardLink(from, taken)), "link " + taken + ": file exists");
  EXPECT_EQ(messageOf(CopyNew(from, taken)), "create " + taken + ": file exists");
  EXPECT_EQ(ReadWholeFile(taken), "old bytes");

  // The source is opened before the target is created, so a missing source leaves no empty x.bmp
  // behind.
  EXPECT_EQ(messageOf(CopyNew(dir.Path("none.bmp"), dir.Path("x.bmp"))),
            "open " + dir.Path("none.bmp") + ": no such file or directory");
  EXPECT_EQ(access(dir.Path("x.bmp").c_str(), F_OK), -1);

  EXPECT_EQ(messageOf(CopyNew(from, dir.Path("copy.bmp"))), "ok");
  EXPECT_EQ(ReadWholeFile(dir.Path("copy.bmp")), "new bytes");
  EXPECT_EQ(messageOf(HardLink(from, dir.Path("link.bmp"))), "ok");
  struct stat a{}, b{};
  stat(from.c_str(), &a);
  stat(dir.Path("link.bmp").c_str(), &b);
  // Equal inode numbers show a second name for one file; a copy would have its own.
  EXPECT_EQ(a.st_ino, b.st_ino);
}

TEST(CreateFiles, MakeDirsMakesParentsAndRefusesAFile) {
  TempDir dir;
  EXPECT_EQ(messageOf(MakeDirs(dir.Path("a/b/c"))), "ok");
  EXPECT_EQ(messageOf(MakeDirs(dir.Path("a/b/c/"))), "ok");  // already there
  struct stat st{};
  EXPECT_EQ(stat(dir.Path("a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  const std::string file = dir.WriteFile("f", "x");
  EXPECT_EQ(messageOf(MakeDirs(file)), "mkdir " + file + ": file exists");
  // The message names the file in the way.
  EXPECT_EQ(messageOf(MakeDirs(file + "/sub")), "mkdir " + file + ": file exists");
}

TEST(QueryFiles, RealPathAndModifiedTime) {
  TempDir dir;
  dir.MakeDir("real");
  ASSERT_EQ(symlink(dir.Path("real").c_str(), dir.Path("link").c_str()), 0);
  // The path goes through the link, back up and through it again, so the links must be resolved in
  // order.
  auto real = RealPath(dir.Path("link/../link"));
  ASSERT_TRUE(real) << real.error().message;
  EXPECT_EQ(*real, *RealPath(dir.Path("real")));
  EXPECT_EQ(RealPath(dir.Path("none")).error().message,
            "realpath " + dir.Path("none") + ": no such file or directory");

  const std::string file = dir.WriteFile("t.csv", "x");
  // The first entry is the access time, the second the modification time that ModifiedTime reads.
  struct timespec times[2] = {{1767139200, 0}, {1767139200, 0}};  // 2025-12-31 00:00 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(ModifiedTime(file).value_or(-1), 1767139200);
  EXPECT_EQ(ModifiedTime(dir.Path("none")).error().message,
            "stat " + dir.Path("none") + ": no such file or directory");
}

}  // namespace
}  // namespace base
#endif  // _WIN32
