/*
 * Builds small directory trees in a temporary folder, runs findBmps on them and compares the
 * outcome as one string, so a listing and an error are checked the same way. Expected paths are
 * joined to the root just as the scan joins them. The tests of unreadable directories take
 * permissions away and scan through AsNobody, because mode bits do not stop a privileged user. The
 * last tests build very deep directory chains and scan them on a thread with a small stack.
 */
#ifndef _WIN32
#include "cmd/roost/scan.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/path.h"
#include "tests/support/as_nobody.h"
#include "tests/support/small_stack.h"
#include "tests/support/temp_dir.h"

namespace roost {
namespace {

using testing_support::AsNobody;
using testing_support::TempDir;
using Paths = std::vector<std::string>;
namespace fs = std::filesystem;

// The scan's outcome as one text: the paths one a line, or the error.
std::string scan(const std::string& root) {
  auto found = findBmps(root);
  if (!found) return "error: " + found.error().message;
  std::string out;
  for (const std::string& p : *found) out += p + "\n";
  return out;
}

// Gives the same text as scan does on success, so an empty list compares equal to "".
std::string lines(const Paths& paths) {
  std::string out;
  for (const std::string& p : paths) out += p + "\n";
  return out;
}

class ScanTest : public ::testing::Test {
 protected:
  // Scans through AsNobody run without the owner's rights (a 0700 directory is closed to them), so
  // the root itself must be open to others.
  void SetUp() override { fs::permissions(dir_.path(), fs::perms(0755)); }
  // The path under the root as the scan builds it.
  std::string under(const std::string& relative) const { return base::Join(dir_.path(), relative); }
  // The files stay empty because the scan chooses by name alone. Parent directories in the
  // relative path are created by WriteFile.
  void touch(const std::string& relative) const { dir_.WriteFile(relative, ""); }
  TempDir dir_;
};

TEST_F(ScanTest, OrdersByTheBytesOfTheFullPath) {
  // "." is 0x2e, "/" is 0x2f and "_" is 0x5f, so a.bmp, a/x.bmp and a_b.bmp sort in that order.
  // Sorting level by level would keep the contents of a apart from this order.
  for (const char* name : {"b.bmp", "a_b.bmp", "a/x.bmp", "a.bmp", "A/x.bmp"}) touch(name);
  EXPECT_EQ(scan(dir_.path()),
            lines({under("A/x.bmp"), under("a.bmp"), under("a/x.bmp"), under("a_b.bmp"),
                   under("b.bmp")}));
}

TEST_F(ScanTest, BytesAboveAsciiSortAfterIt) {
  // The byte 0x80 alone is not valid UTF-8, so names must pass through as raw bytes. Comparing
  // them as signed chars would put both high names before "Z".
  for (const char* name : {"\x80.bmp", "z.bmp", "\xc3\xa9.bmp", "Z.bmp"}) touch(name);
  EXPECT_EQ(scan(dir_.path()), lines({under("Z.bmp"), under("z.bmp"), under("\x80.bmp"),
                                      under("\xc3\xa9.bmp")}));
}

TEST_F(ScanTest, ChoosesFilesByExtensionInAnyCase) {
  // ".bmp" counts although the whole name is the extension, while "x.bmp." ends in an empty
  // extension and "bmp" has no dot.
  for (const char* name : {"A.BMP", "b.Bmp", ".bmp", "c.bmp.txt", "d.bmp2", "bmp", "._e.bmp",
                           "x.bmp.", "sub/._deep.bmp", "sub/deep.bMp"}) {
    touch(name);
  }
  EXPECT_EQ(scan(dir_.path()),
            lines({under(".bmp"), under("A.BMP"), under("b.Bmp"), under("sub/deep.bMp")}));
}

TEST_F(ScanTest, EntersEveryDirectoryAndListsNone) {
  // Neither the extension nor the "._" prefix matters for a directory: the skip applies to files,
  // so ._dir and ._x.bmp are entered.
  dir_.MakeDir("empty.bmp");
  touch("f.bmp/inner.bmp");
  touch("._dir/hidden.bmp");
  touch("._dir/._x.bmp/deeper.BMP");
  EXPECT_EQ(scan(dir_.path()), lines({under("._dir/._x.bmp/deeper.BMP"), under("._dir/hidden.bmp"),
                                      under("f.bmp/inner.bmp")}));
}

TEST_F(ScanTest, LinksAreListedAndNeverEntered) {
  touch("target/inside.bmp");
  // A link is judged by its own name: g.bmp is listed although it leads to a directory, h is not,
  // and inside.bmp appears once, under its real parent. The dangling link shows that the target
  // need not exist.
  fs::create_directory_symlink(dir_.Path("target"), dir_.Path("g.bmp"));
  fs::create_directory_symlink(dir_.Path("target"), dir_.Path("h"));
  fs::create_symlink(dir_.Path("nowhere"), dir_.Path("dangling.bmp"));
  fs::create_symlink(dir_.Path("._skipped.bmp"), dir_.Path("._link.bmp"));
  EXPECT_EQ(scan(dir_.path()),
            lines({under("dangling.bmp"), under("g.bmp"), under("target/inside.bmp")}));
}

TEST_F(ScanTest, RootLinkIsFollowedOnlyWithATrailingSeparator) {
  touch("target/x.bmp");
  std::string link = dir_.Path("link");
  fs::create_directory_symlink(dir_.Path("target"), link);
  std::string bmp_link = dir_.Path("link.bmp");
  fs::create_directory_symlink(dir_.Path("target"), bmp_link);
  // Without the separator the link counts as a file, so its name decides: "link" gives nothing and
  // "link.bmp" gives itself. With one or more separators the target is walked, but paths keep the
  // link's name.
  EXPECT_EQ(scan(link), "");
  EXPECT_EQ(scan(bmp_link), lines({bmp_link}));
  EXPECT_EQ(scan(link + "/"), lines({link + "/x.bmp"}));
  EXPECT_EQ(scan(link + "//"), lines({link + "/x.bmp"}));
}

TEST_F(ScanTest, PathsBelowTheRootAreCleaned) {
  touch("sub/x.bmp");
  touch("sub/d/y.bmp");
  // Doubled separators, "." and ".." vanish from the listed paths, unlike for a root that is
  // itself a file.
  std::string typed = dir_.path() + "//sub/";
  EXPECT_EQ(scan(typed), lines({dir_.path() + "/sub/d/y.bmp", dir_.path() + "/sub/x.bmp"}));
  EXPECT_EQ(scan(dir_.path() + "/./sub/d/.."),
            lines({dir_.path() + "/sub/d/y.bmp", dir_.path() + "/sub/x.bmp"}));
}

TEST_F(ScanTest, RootFileKeepsItsPathAsTyped) {
  touch("x.bmp");
  touch("x.txt");
  touch("._x.bmp");
  std::string typed = dir_.path() + "//./x.bmp";
  EXPECT_EQ(scan(typed), lines({typed}));
  EXPECT_EQ(scan(dir_.Path("x.txt")), "");
  EXPECT_EQ(scan(dir_.Path("._x.bmp")), "");
  // The trailing separator demands a directory, so a regular file that would be listed without it
  // is an error here.
  EXPECT_EQ(scan(dir_.Path("x.bmp") + "/"), "error: stat " + dir_.Path("x.bmp") + "/: not a directory");
}

TEST_F(ScanTest, MissingRoot) {
  std::string root = dir_.Path("R");
  // The call named in the message follows the link rule: lstat looks at the root itself, stat
  // looks through a link.
  EXPECT_EQ(scan(root), "error: lstat " + root + ": no such file or directory");
  EXPECT_EQ(scan(root + "/"), "error: stat " + root + "/: no such file or directory");
}

TEST_F(ScanTest, UnreadableDirectoryEndsTheScan) {
  touch("ok/a.bmp");
  touch("sub/z.bmp");
  fs::permissions(dir_.Path("ok"), fs::perms(0755));
  fs::permissions(dir_.Path("sub"), fs::perms(0700));
  std::string root = dir_.path();
  // ok/a.bmp could be read, yet the result is the error alone, with no partial list.
  EXPECT_EQ(AsNobody([&] { return scan(root); }),
            "error: open " + under("sub") + ": permission denied");
}

TEST_F(ScanTest, FirstErrorIsTheDepthFirstOne) {
  // a is walked completely before b, so the error deep inside a comes first.
  dir_.MakeDir("a/deep");
  // b is closed too and lies one level higher, so a walk that finished each level first would
  // report b instead.
  dir_.MakeDir("b");
  fs::permissions(dir_.Path("a"), fs::perms(0755));
  fs::permissions(dir_.Path("a/deep"), fs::perms(0700));
  fs::permissions(dir_.Path("b"), fs::perms(0700));
  std::string root = dir_.path();
  EXPECT_EQ(AsNobody([&] { return scan(root); }),
            "error: open " + under("a/deep") + ": permission denied");
}

// Levels wide enough to be read on every processor: the order of the full
// paths, and the first error still the one a depth-first walk by name meets.
TEST_F(ScanTest, WideLevelsKeepTheOrderAndTheFirstError) {
  touch("a.bmp");
  touch("a/x.bmp");  // after a.bmp: "." sorts before "/"
  // Holds no file, so it adds nothing to the listing; it is there for the first locked case below.
  dir_.MakeDir("a.b");
  Paths want = {under("a.bmp"), under("a/x.bmp")};
  for (int i = 0; i < 40; ++i) {
    // The padding to two digits makes byte order equal loop order, so want needs no sorting.
    const std::string d = (i < 10 ? "d0" : "d") + std::to_string(i);
    touch(d + "/f.bmp");
    touch(d + "/sub/g.bmp");
    fs::permissions(dir_.Path(d), fs::perms(0755));
    fs::permissions(dir_.Path(d + "/sub"), fs::perms(0755));
    want.push_back(under(d + "/f.bmp"));
    want.push_back(under(d + "/sub/g.bmp"));
  }
  for (const char* d : {"a", "a.b"}) fs::permissions(dir_.Path(d), fs::perms(0755));
  const std::string root = dir_.path();
  EXPECT_EQ(AsNobody([&] { return scan(root); }), lines(want));

  struct Case {
    std::vector<std::string> locked;
    std::string first;
  } cases[] = {
      {{"a.b", "a"}, "a"},                   // by name, though "a.b/" sorts before "a/"
      {{"d30", "d05/sub"}, "d05/sub"},       // d05 walked whole before d30
      {{"d39/sub", "d38/sub", "d00"}, "d00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    for (const std::string& d : c.locked) fs::permissions(dir_.Path(d), fs::perms(0700));
    EXPECT_EQ(AsNobody([&] { return scan(root); }),
              "error: open " + under(c.first) + ": permission denied");
    // The tree is opened again so that the next case meets only its own locked directories.
    for (const std::string& d : c.locked) fs::permissions(dir_.Path(d), fs::perms(0755));
  }
}

// Chains of directories built and removed relative to open descriptors,
// since their full paths pass the system's limit on path length.
void makeChain(const std::string& top, int levels) {
  // Each call handles just the short name "d" relative to the current descriptor, and the old one
  // is closed once the next level is open, so descriptors do not pile up with depth.
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < levels && fd >= 0; ++i) {
    mkdirat(fd, "d", 0755);
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  if (fd >= 0) close(fd);
}

void removeChain(const std::string& top) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  int depth = 0;
  // Goes down to the deepest level, counting the steps; with three levels depth ends at 3.
  for (int next; fd >= 0 && (next = openat(fd, "d", O_RDONLY | O_DIRECTORY)) >= 0; ++depth) {
    close(fd);
    fd = next;
  }
  for (; depth > 0 && fd >= 0; --depth) {
    // AT_REMOVEDIR takes only empty directories, so removal starts at the bottom: climb to the
    // parent, then remove its "d". The top directory stays.
    int up = openat(fd, "..", O_RDONLY | O_DIRECTORY);
    close(fd);
    if (up >= 0) unlinkat(up, "d", AT_REMOVEDIR);
    fd = up;
  }
  if (fd >= 0) close(fd);
}

struct Chain {
  // The parameter has been moved from by the time the body runs, so the body must name the member
  // through this.
  Chain(std::string top, int levels) : top(std::move(top)) { makeChain(this->top, levels); }
  ~Chain() { removeChain(top); }
  std::string top;
};

// Runs the scan on a thread with a small stack, so that a walk whose stack
// use grows with the depth of the tree crashes here.
std::string scanOnSmallStack(const std::string& root) {
  // Stays as the result if the function never runs, so the comparison then fails with a readable
  // text.
  std::string out = "no thread";
  testing_support::OnSmallStack([&] { out = scan(root); }, 128 * 1024);
  return out;
}

TEST_F(ScanTest, DeepTreeIsWalked) {
  // About 1800 levels stay within the path length limit.
  const int levels = static_cast<int>((4000 - dir_.path().size()) / 2) - 8;
  std::string top = dir_.MakeDir("deep");
  Chain chain(top, levels);
  std::string bottom = top;
  // Two bytes a level, with "/deep" and "/x.bmp" added, bring the file's full path to at most 3995
  // bytes.
  for (int i = 0; i < levels; ++i) bottom += "/d";
  touch(bottom.substr(dir_.path().size() + 1) + "/x.bmp");
  EXPECT_EQ(scanOnSmallStack(dir_.path()), lines({bottom + "/x.bmp"}));
}

TEST_F(ScanTest, TreeDeeperThanAnyPathFailsCleanly) {
  std::string top = dir_.MakeDir("deep");
  Chain chain(top, 5000);
  std::string got = scanOnSmallStack(dir_.path());
  // The path in the message is thousands of bytes long and where it stops depends on the system's
  // limit, so only its two ends are checked and at most 200 bytes printed.
  EXPECT_TRUE(got.starts_with("error: open " + top + "/d/d/")) << got.substr(0, 200);
  EXPECT_TRUE(got.ends_with(": file name too long")) << got.substr(got.size() - std::min<size_t>(got.size(), 200));
}

}  // namespace
}  // namespace roost

#endif  // _WIN32
