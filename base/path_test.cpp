#include "base/path.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

struct Case {
  std::string in, want;
};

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
    ASSERT_TRUE(got.has_value()) << c.base << " -> " << c.target << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << "Rel(\"" << c.base << "\", \"" << c.target << "\")";
  }
}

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
    EXPECT_EQ(got.error().message,
              "rel: can't make " + c.target + " relative to " + c.base);
  }
}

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

TEST(PathTest, Ext) {
  const Case cases[] = {
      {"x.bmp", ".bmp"},  {".bmp", ".bmp"},     {"bmp", ""},        {"a.d/x", ""},
      {"a/b.c.BMP", ".BMP"}, {"x.", "."},       {"c.bmp.txt", ".txt"}, {"", ""},
      {"dir.bmp/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Ext(c.in), c.want) << "Ext(\"" << c.in << "\")";
}

TEST(PathTest, Separator) {
  EXPECT_TRUE(IsSeparator('/'));
  EXPECT_FALSE(IsSeparator('\\'));
  EXPECT_FALSE(IsSeparator('.'));
}

}  // namespace
}  // namespace base
