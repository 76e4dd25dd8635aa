// Files and folders the user may not read, with the binary run as nobody.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/e2e/e2e.h"
#include "tests/support/affinity.h"

namespace e2e {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;

// Runs the binary as the user nobody over a small tree in a temporary folder, and checks the exit
// status, standard error and results file when something there is closed to that user. SetUp
// builds a tree in which nobody can read and write all that a run needs. A test then takes
// permissions away with chmod, calls runAsNobody and compares the texts. Changing user needs root,
// so without it the tests skip.
class PermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::CanRunAsNobody()) GTEST_SKIP() << "needs root and setpriv";
    SKIP_UNDER_WINE("a wine prefix is one user's");
    // Everything nobody needs: the tree open to all, a writable place for the
    // results, and its own copy of the binary wherever the build lives.
    chmod(dir_.path().c_str(), 0755);
    binary_ = dir_.Path("roost");
    std::filesystem::copy_file(ROOST_BINARY, binary_);
    chmod(binary_.c_str(), 0755);
    // Biases 3, 0 and -3 give 1 / (exp(-b) + 1) = 0.953, 0.500 and 0.047, the p_LT, p_ST and p_Bat
    // of the expected rows. Against the thresholds 0.25 and 0.75, LT is Yes and ST is Possible.
    dir_.WriteFile("w", TinyWeights({3, 0, -3}));
    dir_.MakeDir("out");
    chmod(dir_.Path("out").c_str(), 0777);
    dir_.WriteFile("d/a.bmp", Image());
    chmod(dir_.Path("d").c_str(), 0755);
  }

  testing_support::RunResult runAsNobody() {
    // Relative paths with cwd set keep the temporary folder's name out of the expected messages.
    // This starts the copied binary directly instead of through Roost(), so the check of standard
    // output is repeated below.
    auto result = testing_support::Run({binary_, "-weights", "w", "-o", "out/r.csv", "d"},
                                       {.cwd = dir_.path(), .as_nobody = true});
    EXPECT_EQ(result.out, "");
    return result;
  }

  TempDir dir_;
  std::string binary_;
};

// One unreadable image costs only its own row: the table is still written, but the status is 1.
// The image itself is valid, so only its mode can cause the problem.
TEST_F(PermissionsTest, UnreadableImageIsAProblemRow) {
  const std::string secret = dir_.WriteFile("d/secret.bmp", Image());
  chmod(secret.c_str(), 0);
  const auto result = runAsNobody();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, StartLine(2, "d") +
                            "\r2/2\n"
                            "  LT              1\n"
                            "  not read        1\n"
                            "wrote out/r.csv\n"
                            "roost: 1 files could not be read as EX7 bat bmps; see the Problem "
                            "column\n");
  EXPECT_EQ(ReadWholeFile(dir_.Path("out/r.csv")),
            std::string(kHeader) + ",a.bmp,LT,Yes,Possible,0.953,0.500,w64,,tiny-1,Yes,0.047\n" +
                ",secret.bmp,,,,,,,open d/secret.bmp: permission denied,tiny-1,,\n");
}

// Good, broken and unreadable images interleaved over sub-folders: the
// lines of many workers reach the table as one worker writes them, in list
// order, each with its own outcome.
TEST_F(PermissionsTest, ManyWorkersWriteTheTableOfOne) {
  if (testing_support::ProcessorsInMask() < 2) GTEST_SKIP() << "one processor";
  // d/a.bmp (the fixture's), then s0/ to s2/, the files of each in order.
  std::string table = std::string(kHeader) + ",a.bmp,LT,Yes,Possible,0.953,0.500,w64,,tiny-1,Yes,0.047\n";
  int not_read = 0;
  for (int i = 0; i < 1500; ++i) {
    char name[32];
    // Four digits with leading zeros make name order equal to number order, so the expected table
    // can be built in this loop.
    std::snprintf(name, sizeof name, "f%04d.bmp", i);
    const std::string sub = "s" + std::to_string(i / 500);
    const std::string relative = sub + "/" + name;
    const std::string path = dir_.WriteFile("d/" + relative, i % 7 == 0 ? "junk" : Image());
    chmod(dir_.Path("d/" + sub).c_str(), 0755);
    std::string problem;
    if (i % 7 == 0) {
      problem = "not an EX7 bat bmp: no BM header (4 bytes)";
    } else if (i % 11 == 0) {
      chmod(path.c_str(), 0);
      problem = "open d/" + relative + ": permission denied";
    }
    if (problem.empty()) {
      table += sub + "," + name + ",LT,Yes,Possible,0.953,0.500,w64,,tiny-1,Yes,0.047\n";
    } else {
      table += sub + "," + name + ",,,,,,," + problem + ",tiny-1,,\n";
      ++not_read;
    }
  }
  const auto many = runAsNobody();
  EXPECT_EQ(many.status, 1);
  EXPECT_TRUE(many.err.ends_with("roost: " + std::to_string(not_read) +
                                 " files could not be read as EX7 bat bmps; see the Problem column\n"))
      << many.err;
  EXPECT_EQ(ReadWholeFile(dir_.Path("out/r.csv")), table);
  testing_support::RunResult one;
  // With one processor in the mask the same tree must give the same standard error and table.
  ASSERT_TRUE(testing_support::WithProcessors(1, [&] { one = runAsNobody(); }));
  EXPECT_EQ(one.err, many.err);
  EXPECT_EQ(ReadWholeFile(dir_.Path("out/r.csv")), table);
}

// The error stands alone, without a start line, and no table is left behind.
TEST_F(PermissionsTest, UnreadableFolderStopsTheRun) {
  dir_.WriteFile("d/locked/b.bmp", Image());
  chmod(dir_.Path("d/locked").c_str(), 0);
  const auto result = runAsNobody();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "roost: open d/locked: permission denied\n");
  EXPECT_FALSE(Exists(dir_.Path("out/r.csv")));
}

// The start line and progress come before the error, so the images are already counted through
// when opening the results fails.
TEST_F(PermissionsTest, UnwritableResults) {
  chmod(dir_.Path("out").c_str(), 0755);
  const auto result = runAsNobody();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, StartLine(1, "d") + "\r1/1\nroost: open out/r.csv: permission denied\n");
  EXPECT_FALSE(Exists(dir_.Path("out/r.csv")));
}

TEST_F(PermissionsTest, UnreadableWeights) {
  chmod(dir_.Path("w").c_str(), 0);
  const auto result = runAsNobody();
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "roost: open w: permission denied\n");
}

}  // namespace
}  // namespace e2e
