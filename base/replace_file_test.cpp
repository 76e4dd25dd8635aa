/*
 * POSIX-only tests for writing a file by way of a new one that takes over its name. Each test sets
 * up its files in its own TempDir, calls one of the replacing functions or RefuseInputAsOutput,
 * and then judges the outcome from the file system or the error message. Where names() is compared
 * with an exact list, a temporary file left behind fails the test as surely as wrong contents do.
 */
#ifndef _WIN32
#include "base/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace base {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;

// Sorted, because directory_iterator gives entries in no specified order and the callers compare
// whole lists.
std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(ReplacementFileTest, CommitReplacesWhateverIsAtTheName) {
  TempDir dir;
  const std::string elsewhere = dir.WriteFile("elsewhere", "keep");
  struct Case {
    const char* what;
    // Returns void because ASSERT_EQ, used inside some of the lambdas, expands to a return without
    // a value.
    std::function<void(const std::string&)> plant;
  };
  // The old text is longer than "new", so writing over it without truncating would leave a visible
  // tail.
  const std::vector<Case> cases = {
      {"nothing", [](const std::string&) {}},
      {"a file", [](const std::string& p) { std::ofstream(p) << "old contents, longer"; }},
      {"a link", [&](const std::string& p) { ASSERT_EQ(symlink(elsewhere.c_str(), p.c_str()), 0); }},
      {"a dangling link", [&](const std::string& p) { ASSERT_EQ(symlink("/nowhere", p.c_str()), 0); }},
      {"a fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the round before left at the name; in the first round there is nothing to
    // remove, which is no error.
    std::filesystem::remove_all(dir.Path("out"));
    dir.MakeDir("out");
    const std::string target = dir.Path("out/t");
    c.plant(target);
    ASSERT_TRUE(ReplaceWith(target, "new").has_value());
    struct stat st;
    // lstat looks at the name itself. With stat, a link still in place and leading to a regular
    // file would pass the S_ISREG check.
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadWholeFile(target), "new");
    // If the planted link had been followed, "new" would have landed here.
    EXPECT_EQ(ReadWholeFile(elsewhere), "keep");
    EXPECT_EQ(names(dir.Path("out")), std::vector<std::string>{"t"});
  }
}

// Without the sync the name still goes from the old file to the whole new
// one, a planted link replaced and not followed.
TEST(ReplacementFileTest, WithoutSyncReplacesTheSameWay) {
  TempDir dir;
  const std::string elsewhere = dir.WriteFile("elsewhere", "keep");
  const std::string old_file = dir.WriteFile("out/old", "old contents, longer");
  const std::string link = dir.Path("out/link");
  ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
  // Three starting states in one folder: a regular file, a link and a name not yet in use. All
  // three results stay there for the listing after the loop.
  for (const std::string& target : {old_file, link, dir.Path("out/new")}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(ReplaceWithoutSync(target, "new").has_value());
    struct stat st;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadWholeFile(target), "new");
  }
  EXPECT_EQ(ReadWholeFile(elsewhere), "keep");
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(names(dir.Path("out")), (std::vector<std::string>{"link", "new", "old"}));
}

// The temporary file beside a target whose name is as long as names may be.
TEST(ReplacementFileTest, LongestNameIsReplaced) {
  TempDir dir;
  // The loop stops at 254 bytes, 127 characters of two bytes, since 254 + 2 exceeds 255; the "x"
  // then brings the name to exactly 255. A temporary name made by adding anything to it would be
  // too long for the usual Linux file systems.
  std::string name;
  while (name.size() + 2 <= 255) name += "\xC3\xA9";  // é, two bytes each
  name += "x";
  const std::string target = dir.WriteFile(name, "old");
  ASSERT_TRUE(ReplaceWith(target, "new").has_value());
  EXPECT_EQ(ReadWholeFile(target), "new");
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{name});
}

// The replacement has the permission bits of the file it replaces, however
// they differ from the usual 0666 less the umask.
TEST(ReplacementFileTest, KeepsTheOldFilesPermissions) {
  TempDir dir;
  // The read-only mode comes last: the rounds share the name t, and WriteFile could be refused if
  // it had to open a 0400 file left by an earlier round.
  for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0666}, mode_t{0400}}) {
    SCOPED_TRACE(mode);
    const std::string target = dir.WriteFile("t", "old");
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(ReplaceWith(target, "new").has_value());
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits, so any of those appearing would fail too.
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(ReadWholeFile(target), "new");
  }
}

TEST(ReplacementFileTest, WithoutCommitTheOldFileStays) {
  TempDir dir;
  const std::string target = dir.WriteFile("t", "old");
  {
    // The inner scope ends the life of out with no commit, so the checks below see what its
    // destruction leaves behind.
    auto out = ReplacementFile::Create(target);
    ASSERT_TRUE(out.has_value());
    ASSERT_TRUE(out->file().Write("half of the new").has_value());
    EXPECT_EQ(names(dir.path()).size(), 2u);  // the old file and the new one beside it
  }
  EXPECT_EQ(ReadWholeFile(target), "old");
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"t"});
}

TEST(ReplacementFileTest, FailuresNameTheTarget) {
  TempDir dir;
  const std::string folder = dir.MakeDir("folder");
  const std::string missing = dir.Path("no/such/t");
  struct Case {
    std::string path, message;
  };
  // Both targets fail already in Create, and the message must give the path the caller passed, not
  // that of a temporary file.
  for (const Case& c : {Case{folder, "open " + folder + ": is a directory"},
                        Case{missing, "open " + missing + ": no such file or directory"}}) {
    auto out = ReplacementFile::Create(c.path);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().message, c.message);
  }
  // A device is written in place: it cannot be replaced, and must not be.
  EXPECT_TRUE(ReplaceWith("/dev/null", "gone").has_value());
  // On Linux /dev/full opens normally and fails each write with ENOSPC, so this error comes from
  // the write and not from the open.
  auto full = ReplaceWith("/dev/full", "x");
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().message, "write /dev/full: no space left on device");
}

TEST(ReplacementFileTest, RefusesAnOutputThatIsAnInput) {
  TempDir dir;
  const std::string a = dir.WriteFile("a.bmp", "image");
  const std::string b = dir.WriteFile("b.csv", "labels");
  // A hard link is a second name for the same file, so comparing path strings cannot find this
  // match.
  ASSERT_EQ(link(a.c_str(), dir.Path("hard").c_str()), 0);
  ASSERT_EQ(symlink(a.c_str(), dir.Path("soft").c_str()), 0);
  struct Case {
    std::string output;
    std::string input;  // the one named in the refusal; empty: accepted
  };
  // The folder sub is never created, so opening the third path as spelled would fail, yet it must
  // still be recognised as b.csv. The last case is the folder that holds the inputs, which is not
  // itself an input.
  const std::vector<Case> cases = {
      {a, a},
      {dir.path() + "/./a.bmp", a},
      {dir.path() + "//sub/../b.csv", b},
      {dir.Path("hard"), a},
      {dir.Path("soft"), ""},  // the link is replaced; what it leads to is not touched
      {dir.Path("new.csv"), ""},
      {dir.path(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // The third input does not exist; the accepted cases show that this neither counts as a match
    // nor raises an error.
    auto status = RefuseInputAsOutput(c.output, {a, b, dir.Path("missing")});
    if (c.input.empty()) {
      // The streamed part is evaluated only when the check fails, so error() is not called on a
      // success.
      EXPECT_TRUE(status.has_value()) << status.error().message;
    } else {
      ASSERT_FALSE(status.has_value());
      // Both paths appear as the caller spelled them, not in a resolved form.
      EXPECT_EQ(status.error().message, "output " + c.output + " is the input " + c.input);
      EXPECT_TRUE(status.error().Is(ErrOutputIsInput));
    }
  }
}

}  // namespace
}  // namespace base
#endif  // _WIN32
