/*
 * Checks that ImagePath undoes FolderAndName: each case's path is split against its folder, and
 * joining the parts again must give the cleaned path.
 */
#include "results/image_path.h"

#include <algorithm>
#include <string>

#include "base/path.h"
#include "gtest/gtest.h"

namespace results {
namespace {

// A path written with "/" the way the platform's path rules give it back.
std::string native(std::string path) {
  std::replace(path.begin(), path.end(), '/', base::kSeparator);
  return path;
}

TEST(ImagePathTest, BothWays) {
  struct Case {
    std::string folder, path, want_folder, want_name;
  } cases[] = {
      {"/in", "/in/a.bmp", "", "a.bmp"},
      {"/in/", "/in/sub/deeper/x.bmp", "sub/deeper", "x.bmp"},
      {"in", "in/./sub//y.bmp", "sub", "y.bmp"},
      {".", "a, b.bmp", "", "a, b.bmp"},
  };
  for (const Case& c : cases) {
    const auto [folder, name] = FolderAndName(c.folder, c.path);
    EXPECT_EQ(folder, native(c.want_folder)) << c.path;
    EXPECT_EQ(name, c.want_name) << c.path;
    // The comparison is with the cleaned path because the spelling is not kept: "in/./sub//y.bmp"
    // comes back as "in/sub/y.bmp".
    EXPECT_EQ(ImagePath(c.folder, folder, name), base::Clean(c.path)) << c.path;
  }
  // Empty parts must add no leading separator.
  EXPECT_EQ(ImagePath("", "", "a.bmp"), "a.bmp");
}

}  // namespace
}  // namespace results
