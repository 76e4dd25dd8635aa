/*
 * Checks the path functions against tables of inputs and exact expected strings, without touching
 * any file on disk. The _WIN32 switch compiles one of two sets, so the tests can share names and a
 * single build exercises just one platform's rules. Join and Rel pass their arguments through
 * Clean, so a change there can also fail their tests. Rel has two tests, one for the path it
 * returns and one for the pairs it must refuse.
 */
#include "base/path.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

// Serves the tables of Clean and Ext on either platform; the other tables need more columns and
// declare their own row type.
struct Case {
  std::string in, want;
};

#ifndef _WIN32

// A ".." removes the element before it only while there is one: in "abc/../../def" the first
// empties the output, the second is kept, and the result is "../def". After a leading "/" the
// surplus ".." is dropped instead. Three dots are an ordinary name, so ".../.." cancels to ".".
TEST(PathTest, Clean) {
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"abc", "abc"},
      {"abc/", "abc"},
      {"a//b/./c/..", "a/b"},
      {"a/b/c", "a/b/c"},
      {"./a", "a"},
      {"a/./b", "a/b"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../a/..", ".."},
      {"../../a", "../../a"},
      {"/../x", "/x"},
      {"/..", "/"},
      {"/a/..", "/"},
      {"abc/def/../../..", ".."},
      {"abc/../../def", "../def"},
      {"/abc/def/../../..", "/"},
      {"..", ".."},
      {"...", "..."},
      {".../..", "."},
      {"a/.b/..c", "a/.b/..c"},
      {"R//sub/", "R/sub"},
  };
  for (const Case& c : cases) EXPECT_EQ(Clean(c.in), c.want) << "Clean(\"" << c.in << "\")";
}

// An empty first part must not contribute a separator, or "" and "b" would give the rooted "/b".
// Cleaning happens after the parts are joined, so a ".." in the second can cancel the first: "a"
// and "../b" pass through "a/../b" to "b".
TEST(PathTest, Join) {
  const struct {
    std::string a, b, want;
  } cases[] = {
      {"", "", ""},
      {"a", "", "a"},
      {"", "b", "b"},
      {"", "b/../c//", "c"},
      {"a", "b", "a/b"},
      {"a/", "b", "a/b"},
      {"/", "a", "/a"},
      {"R//sub/", "x.bmp", "R/sub/x.bmp"},
      {"a", "../b", "b"},
      {"folder", "roost_v2_results.csv", "folder/roost_v2_results.csv"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Join(c.a, c.b), c.want) << "Join(\"" << c.a << "\", \"" << c.b << "\")";
  }
}

// Elements are compared whole, so "ab/cd" and "ab/cde" share only "ab" and give "../cde". From
// "a/b/c" to "a/c/d" the rest of the base is "b/c": its one separator adds a second "..", and
// "c/d" follows.
TEST(PathTest, Rel) {
  const struct {
    std::string base, target, want;
  } cases[] = {
      {"a/b", "a/b", "."},
      {"a/b/.", "a/b", "."},
      {"a/b", "a/b/.", "."},
      {"./a/b", "a/b", "."},
      {"ab/cd", "ab/cde", "../cde"},
      {"ab/cd", "ab/c", "../c"},
      {"a/b", "a/b/c/d", "c/d"},
      {"a/b", "a/b/../c", "../c"},
      {"a/b/../c", "a/b", "../b"},
      {"a/b/c", "a/c/d", "../../c/d"},
      {"a/b", "c/d", "../../c/d"},
      {"a/b/c/d", "a/b", "../.."},
      {".", "a/b", "a/b"},
      {".", "..", ".."},
      {"..", "../a", "a"},
      {"/a/b", "/a/b/c/x.bmp", "c/x.bmp"},
      {"/", "/a/b", "a/b"},
      {"/a", "/b", "../b"},
      {"R//sub/", "R/sub/deeper/x.bmp", "deeper/x.bmp"},
  };
  for (const auto& c : cases) {
    auto got = Rel(c.base, c.target);
    // ASSERT leaves the test at the first failing case, which keeps the next line from
    // dereferencing a result that holds an error.
    ASSERT_TRUE(got.has_value()) << c.base << " -> " << c.target << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << "Rel(\"" << c.base << "\", \"" << c.target << "\")";
  }
}

// A rooted and an unrooted path have no common start. A base left with ".." where the two part is
// refused too, because the name of the folder it climbed out of is unknown: "../.." and "../a"
// share the first "..", then the base still has one.
TEST(PathTest, RelFails) {
  const struct {
    std::string base, target;
  } cases[] = {
      {"/a", "a"},
      {"a", "/a"},
      {"..", "."},
      {"..", "a"},
      {"../..", "../a"},
      {"../..", ".."},
  };
  for (const auto& c : cases) {
    auto got = Rel(c.base, c.target);
    ASSERT_FALSE(got.has_value()) << "Rel(\"" << c.base << "\", \"" << c.target << "\") = " << *got;
    // The message carries both paths as the caller gave them, not their cleaned forms.
    EXPECT_EQ(got.error().message,
              "rel: can't make " + c.target + " relative to " + c.base);
  }
}

// Nothing is cleaned, so dir followed by file gives the input back in each case.
TEST(PathTest, Split) {
  const struct {
    std::string in, dir, file;
  } cases[] = {
      {"a/b/c.bmp", "a/b/", "c.bmp"},
      {"c.bmp", "", "c.bmp"},
      {"a/", "a/", ""},
      {"/", "/", ""},
      {"/x", "/", "x"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    auto [dir, file] = Split(c.in);
    EXPECT_EQ(dir, c.dir) << "Split(\"" << c.in << "\")";
    EXPECT_EQ(file, c.file) << "Split(\"" << c.in << "\")";
  }
}

// The scan runs backwards and stops at a separator, so the dot in "a.d/x" does not count and
// "dir.bmp/" has no extension. Letter case is kept, and a name that starts with its only dot is
// all extension.
TEST(PathTest, Ext) {
  const Case cases[] = {
      {"x.bmp", ".bmp"},  {".bmp", ".bmp"},     {"bmp", ""},        {"a.d/x", ""},
      {"a/b.c.BMP", ".BMP"}, {"x.", "."},       {"c.bmp.txt", ".txt"}, {"", ""},
      {"dir.bmp/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Ext(c.in), c.want) << "Ext(\"" << c.in << "\")";
}

// On Linux a backslash is an ordinary character of a name.
TEST(PathTest, Separator) {
  EXPECT_TRUE(IsSeparator('/'));
  EXPECT_FALSE(IsSeparator('\\'));
  EXPECT_FALSE(IsSeparator('.'));
}

#else  // _WIN32

// Windows: "\" with "/" accepted, volume names kept, names compared without
// regard to letter case.

TEST(PathTest, Clean) {
  // The volume is set aside before ".." is resolved, so "C:a\..\..\b" becomes "C:..\b" and a share
  // cannot be climbed out of. "a/../c:" would reduce to "c:", a drive, so it gets ".\" in front;
  // "c:x" names a drive from the start and stays as it is.
  const Case cases[] = {
      {"", "."},
      {"abc", "abc"},
      {"a/b\\c", "a\\b\\c"},
      {"a//b/./c/..", "a\\b"},
      {"abc/def/../../..", ".."},
      {"/", "\\"},
      {"//", "\\\\"},  // the start of a share name
      {"\\..\\x", "\\x"},
      {"C:", "C:."},
      {"C:.", "C:."},
      {"C:..", "C:.."},
      {"C:\\", "C:\\"},
      {"c:/", "c:\\"},
      {"C:/a//b/", "C:\\a\\b"},
      {"C:\\a\\..\\..", "C:\\"},
      {"C:a\\..\\..\\b", "C:..\\b"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"//server/share", "\\\\server\\share"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"\\\\server\\share\\x\\..", "\\\\server\\share\\"},
      {"\\\\server\\share\\..\\..", "\\\\server\\share\\"},
      {"//server/share/a//b", "\\\\server\\share\\a\\b"},
      {"\\\\.\\C:\\a\\..", "\\\\.\\C:\\"},
      {"\\\\?\\C:\\a\\.\\b", "\\\\?\\C:\\a\\b"},
      {"\\\\.\\UNC\\host\\share\\x\\..", "\\\\.\\UNC\\host\\share\\"},
      {"a/../c:", ".\\c:"},
      {"./c:x", ".\\c:x"},
      {"c:x", "c:x"},
      {"\\a\\..\\??\\c:", "\\.\\??\\c:"},
      {"R//sub/", "R\\sub"},
      {"T\xC5\xAB\xC4\xAB roost/sub", "T\xC5\xAB\xC4\xAB roost\\sub"},
  };
  for (const Case& c : cases) EXPECT_EQ(Clean(c.in), c.want) << "Clean(\"" << c.in << "\")";
}

TEST(PathTest, Join) {
  const struct {
    std::string a, b, want;
  } cases[] = {
      {"", "", ""},
      {"a", "", "a"},
      {"", "b", "b"},
      {"a", "b", "a\\b"},
      {"a/", "b", "a\\b"},
      {"C:/roost", "roost_v2_results.csv", "C:\\roost\\roost_v2_results.csv"},
      {"R/sub", "x.bmp", "R\\sub\\x.bmp"},
      {"C:", "f", "C:f"},
      {"C:", "\\f", "C:\\f"},
      {"C:", "", "C:."},
      {"C:\\", "f", "C:\\f"},
      {"\\", "\\\\host", "\\host"},
      {"\\", "??", "\\.\\??"},
      {"\\\\host\\share", "x", "\\\\host\\share\\x"},
      {"\\\\host", "share", "\\\\host\\share"},
      {"a", "..\\b", "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Join(c.a, c.b), c.want) << "Join(\"" << c.a << "\", \"" << c.b << "\")";
  }
}

// Names match without case, beyond ASCII too, and what is returned keeps the target's spelling.
// "C:" cleans to "C:.", whose "." counts as an empty base, so "C:a" gives "a". A bare share is
// treated as its root, which lets it match the rooted rest of "\\host\share\x".
TEST(PathTest, Rel) {
  const struct {
    std::string base, target, want;
  } cases[] = {
      {"a/b", "a/b", "."},
      {"a\\b", "a/b/c/d", "c\\d"},
      {"a/b/c", "a/c/d", "..\\..\\c\\d"},
      {"C:\\roost", "C:\\roost\\sub\\deeper\\x.bmp", "sub\\deeper\\x.bmp"},
      {"C:/roost", "C:/roost\\sub/x.bmp", "sub\\x.bmp"},
      {"C:\\Roost", "c:\\rOOST\\x.bmp", "x.bmp"},
      {"C:\\a\\B", "C:\\A\\b", "."},
      {"C:\\T\xC5\xAA\xC4\xAA", "C:\\t\xC5\xAB\xC4\xAB\\x.bmp", "x.bmp"},  // TŪĪ, tūī
      {"C:\\", "C:\\a\\b", "a\\b"},
      {"C:", "C:a", "a"},
      {"\\\\host\\share", "\\\\host\\share\\x", "x"},
      {"\\\\host\\share", "\\\\HOST\\SHARE\\x\\y", "x\\y"},
      {"C:\\projects", "C:\\projects\\..\\other", "..\\other"},
  };
  for (const auto& c : cases) {
    auto got = Rel(c.base, c.target);
    ASSERT_TRUE(got.has_value()) << c.base << " -> " << c.target << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << "Rel(\"" << c.base << "\", \"" << c.target << "\")";
  }
}

// Both the volume and the rootedness must agree: "C:a" depends on the drive's current folder and
// "C:\a" does not, so they fail although the drive is the same.
TEST(PathTest, RelFails) {
  const struct {
    std::string base, target;
  } cases[] = {
      {"C:\\a", "D:\\a"},
      {"C:\\a", "a"},
      {"a", "\\a"},
      {"C:a", "C:\\a"},
      {"\\\\host\\share", "\\\\host\\other\\x"},
      {"..", "a"},
  };
  for (const auto& c : cases) {
    auto got = Rel(c.base, c.target);
    ASSERT_FALSE(got.has_value()) << "Rel(\"" << c.base << "\", \"" << c.target << "\") = " << *got;
    EXPECT_EQ(got.error().message, "rel: can't make " + c.target + " relative to " + c.base);
  }
}

// The split never falls inside the volume: "\\host\share" goes whole into dir, and "C:c.bmp" gives
// "C:" although it has no separator. Separators come back as written, not turned into "\".
TEST(PathTest, Split) {
  const struct {
    std::string in, dir, file;
  } cases[] = {
      {"a\\b\\c.bmp", "a\\b\\", "c.bmp"},
      {"a/b\\c.bmp", "a/b\\", "c.bmp"},
      {"a\\b/c.bmp", "a\\b/", "c.bmp"},
      {"c.bmp", "", "c.bmp"},
      {"C:c.bmp", "C:", "c.bmp"},
      {"C:\\c.bmp", "C:\\", "c.bmp"},
      {"C:", "C:", ""},
      {"\\\\host\\share", "\\\\host\\share", ""},
      {"\\\\host\\share\\x", "\\\\host\\share\\", "x"},
      {"sub\\deeper\\x.bmp", "sub\\deeper\\", "x.bmp"},
  };
  for (const auto& c : cases) {
    auto [dir, file] = Split(c.in);
    EXPECT_EQ(dir, c.dir) << "Split(\"" << c.in << "\")";
    EXPECT_EQ(file, c.file) << "Split(\"" << c.in << "\")";
  }
}

// Either separator ends the search for a dot, whichever way the path was written.
TEST(PathTest, Ext) {
  const Case cases[] = {
      {"x.bmp", ".bmp"},   {"a.d\\x", ""},         {"a.d/x", ""},
      {"a\\b.c.BMP", ".BMP"}, {"dir.bmp\\", ""}, {"C:x.bmp", ".bmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ext(c.in), c.want) << "Ext(\"" << c.in << "\")";
}

// The colon ends a drive name but is no separator, which is why Join and Split treat volumes
// apart.
TEST(PathTest, Separator) {
  EXPECT_TRUE(IsSeparator('/'));
  EXPECT_TRUE(IsSeparator('\\'));
  EXPECT_FALSE(IsSeparator(':'));
  EXPECT_EQ(kSeparator, '\\');
}

#endif  // _WIN32

}  // namespace
}  // namespace base
