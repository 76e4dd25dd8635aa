// The progress counter: one text per hundred files and one for the last,
// whatever the number of workers.
#include <cstdio>
#include <string>

#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

// Runs the binary on folders of 1 to 250 identical images and compares standard error and the
// table exactly. Each case has its own temporary folder, so no images or results carry over. Zero
// biases make each probability 0.500, between the thresholds, so every file lands in Possible
// LT+ST and the summary is one line.
TEST(ProgressTest, Counts) {
  struct Case {
    int files;
    std::string progress;
  } cases[] = {
      {1, "\r1/1\n"},
      {99, "\r99/99\n"},
      {100, "\r100/100\n"},
      {200, "\r100/200\r200/200\n"},
      {250, "\r100/250\r200/250\r250/250\n"},
  };
  const std::string image = Image();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    testing_support::TempDir dir;
    dir.WriteFile("w", TinyWeights({0, 0, 0}));
    std::string table = kHeader;
    for (int i = 0; i < c.files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "f%03d.bmp", i);
      dir.WriteFile(std::string("d/") + name, image);
      table += std::string(",") + name +
               ",Possible LT+ST,Possible,Possible,0.500,0.500,w64,,tiny-1,Possible,0.500\n";
    }
    const auto result = Roost({"-weights", "w", "d"}, {.cwd = dir.path()});
    EXPECT_EQ(result.status, 0);
    // Holds the shared Progress helper to the texts written out above; at 100 files the last text
    // is also the hundredth's and appears once.
    EXPECT_EQ(c.progress, Progress(c.files));
    EXPECT_EQ(result.err, StartLine(c.files, "d") + c.progress + "  Possible LT+ST  " +
                              std::to_string(c.files) + "\nwrote " + Native("d/roost_v2_results.csv") + "\n");
    EXPECT_EQ(testing_support::ReadWholeFile(dir.Path("d/roost_v2_results.csv")), table);
  }
}

}  // namespace
}  // namespace e2e
