/*
 * Checks the percent-encoding of single names, the joining of folder levels into image URLs, and
 * the relative prefix from a page to its table. The expectations are literal URLs, and the paths
 * need not exist on disk.
 */
#include "cmd/roost-review/image_url.h"

#include "base/path.h"
#include "gtest/gtest.h"

namespace review {
namespace {

TEST(EncodeSegment, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(EncodeSegment("a-b_c.d~E9.bmp"), "a-b_c.d~E9.bmp");
  EXPECT_EQ(EncodeSegment("a b#c?d%e&f.bmp"), "a%20b%23c%3Fd%25e%26f.bmp");
  EXPECT_EQ(EncodeSegment("<script>\"'/\\"), "%3Cscript%3E%22%27%2F%5C");
  // Encoding works on bytes, not characters: each two-byte UTF-8 letter gives two escapes, and the
  // next line's lone 0xFF, which is not valid UTF-8, is still encoded.
  EXPECT_EQ(EncodeSegment("\xC3\xA9t\xC3\xA9"), "%C3%A9t%C3%A9");
  EXPECT_EQ(EncodeSegment("\xFF"), "%FF");
}

TEST(ImageUrl, JoinsFolderLevelsAndName) {
  EXPECT_EQ(ImageUrl("", "", "a.bmp"), "a.bmp");
  EXPECT_EQ(ImageUrl("../runs/", "", "a b.bmp"), "../runs/a%20b.bmp");
  // Using the platform's separator lets one expected URL hold on every system.
  const std::string folder = std::string("sub") + base::kSeparator + "deep er";
  EXPECT_EQ(ImageUrl("", folder, "x#1.bmp"), "sub/deep%20er/x%231.bmp");
}

TEST(ImageUrl, ABackslashIsPartOfANameOnlyWhereItIsNoSeparator) {
#ifdef _WIN32
  EXPECT_EQ(ImageUrl("", "a\\b", "c.bmp"), "a/b/c.bmp");
#else
  EXPECT_EQ(ImageUrl("", "a\\b", "c.bmp"), "a%5Cb/c.bmp");
#endif
}

TEST(TablePrefix, RelativeFromThePageToTheTable) {
  EXPECT_EQ(TablePrefix("out/roost_review.html", "out/results.csv"), "");
  EXPECT_EQ(TablePrefix("roost_review.html", "results.csv"), "");
  EXPECT_EQ(TablePrefix("pages/p.html", "runs/night 1/results.csv"), "../runs/night%201/");
  EXPECT_EQ(TablePrefix("/tmp/p.html", "/tmp/a/results.csv"), "a/");
  // Two levels up leaves nothing but dots and slashes, and the prefix still ends in "/".
  EXPECT_EQ(TablePrefix("/tmp/a/b/p.html", "/tmp/results.csv"), "../../");
}

}  // namespace
}  // namespace review
