// Faults from outside: trees deeper and paths longer than the system allows,
// files that vanish or shrink after the scan, a results file that cannot be
// written, and a weights file that asks for terabytes.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/robustness/robustness.h"
#include "tests/support/weights_file.h"

namespace robustness {
namespace {

using testing_support::TempDir;

std::string image() {
  return testing_support::MakeEx7(4, "w64", [](int64_t s, int b) { return uint8_t(s * 9 + b); });
}

// Builds `depth` nested folders named `name` below `root` (relative steps,
// so no path is ever longer than one name) and writes `file` at the bottom.
void makeDeep(const std::string& root, const std::string& name, int depth,
              const std::string& file_name, const std::string& bytes) {
  const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(home, 0);
  ASSERT_EQ(chdir(root.c_str()), 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0) << "level " << i;
    ASSERT_EQ(chdir(name.c_str()), 0);
  }
  const int fd = open(file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  ASSERT_EQ(fchdir(home), 0);
  close(home);
}

// std::filesystem cannot remove what lies beyond the path limit; rm walks
// with file descriptors.
void removeDeep(const std::string& path) {
  EXPECT_EQ(testing_support::Run({"rm", "-rf", path}).status, 0);
}

std::string notReadLine(int n) {
  return "roost: " + std::to_string(n) +
         " files could not be read as EX7 bat bmps; see the Problem column\n";
}

TEST(FaultTest, TreeDeeperThanThePathLimitEndsWithAClearError) {
  TempDir dir;
  dir.WriteFile("t/a.bmp", image());
  makeDeep(dir.Path("t"), "d", 5000, "deep.bmp", image());
  const Measured run = Roost({"-o", dir.Path("out.csv"), dir.Path("t")});
  removeDeep(dir.Path("t"));
  std::printf("[ figures  ] 5000 levels: peak RSS %s, %.2f s\n", Mib(run.peak_kib).c_str(),
              run.seconds);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.err.starts_with("roost: open " + dir.Path("t") + "/d/d/"));
  EXPECT_TRUE(run.err.ends_with(": file name too long\n")) << run.err.substr(0, 100);
  EXPECT_FALSE(testing_support::ReadWholeFile(dir.Path("out.csv")).size() > 0);
}

TEST(FaultTest, DeepTreeWithinThePathLimitIsWalked) {
  TempDir dir;
  makeDeep(dir.path(), "d", 1500, "deep.bmp", image());  // a path of about 3000 bytes
  const Measured run = Roost({"-o", dir.Path("out.csv"), dir.path()});
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 300);
  const auto lines = Lines(testing_support::ReadWholeFile(dir.Path("out.csv")));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][0].size(), 1500u * 2 - 1);
  EXPECT_EQ(lines[0][1], "deep.bmp");
  EXPECT_EQ(lines[0][8], "");
  removeDeep(dir.Path("d"));
}

// The folder holding it can be listed, but the file's own path is longer
// than the system accepts: its line carries the error, the run goes on.
TEST(FaultTest, FileWhosePathIsTooLongGetsItsError) {
  TempDir dir;
  // 19 folders that bring the folder's path to about 3900 bytes, then a name
  // of 254 bytes: each part is legal, the whole is not.
  const int levels = 19;
  const std::string level((3900 - dir.path().size() - 2) / levels - 1, 'L');
  const std::string name = std::string(250, 'n') + ".bmp";
  dir.WriteFile("t/a.bmp", image());
  makeDeep(dir.Path("t"), level, levels, name, image());
  std::string path = dir.Path("t");
  for (int i = 0; i < levels; ++i) path += "/" + level;
  ASSERT_LT(path.size(), static_cast<std::size_t>(PATH_MAX));
  path += "/" + name;
  ASSERT_GT(path.size(), static_cast<std::size_t>(PATH_MAX));

  const Measured run = Roost({"-o", dir.Path("out.csv"), dir.Path("t")});
  removeDeep(dir.Path("t"));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.ends_with(notReadLine(1))) << run.err.substr(0, 300);
  const auto lines = Lines(testing_support::ReadWholeFile(dir.Path("out.csv")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0][1], name);
  EXPECT_EQ(lines[0][8], "open " + path + ": file name too long");
  EXPECT_EQ(lines[1][1], "a.bmp");
  EXPECT_EQ(lines[1][8], "");
}

// Links stand for files that change after the scan: the scan lists each
// under its own name, and only the read finds out what is (not) there.
TEST(FaultTest, FilesGoneOrShrunkAfterTheScanGetTheirErrors) {
  TempDir dir;
  const std::string t = dir.MakeDir("t");
  dir.WriteFile("t/good.bmp", image());
  dir.WriteFile("elsewhere/short", image().substr(0, 10));
  dir.WriteFile("elsewhere/cut", image().substr(0, 1100));
  dir.MakeDir("elsewhere/folder");
  ASSERT_EQ(symlink(dir.Path("gone").c_str(), (t + "/a_removed.bmp").c_str()), 0);
  ASSERT_EQ(symlink(dir.Path("elsewhere/short").c_str(), (t + "/b_short.bmp").c_str()), 0);
  ASSERT_EQ(symlink(dir.Path("elsewhere/cut").c_str(), (t + "/c_cut.bmp").c_str()), 0);
  ASSERT_EQ(symlink(dir.Path("elsewhere/folder").c_str(), (t + "/d_folder.bmp").c_str()), 0);

  const Measured run = Roost({"-o", dir.Path("out.csv"), t});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.ends_with(notReadLine(4))) << run.err;
  const auto lines = Lines(testing_support::ReadWholeFile(dir.Path("out.csv")));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0][8], "open " + t + "/a_removed.bmp: no such file or directory");
  EXPECT_EQ(lines[1][8], "not an EX7 bat bmp: no BM header (10 bytes)");
  EXPECT_EQ(lines[2][8], "not an EX7 bat bmp: truncated: 1100 bytes, need 1398");
  EXPECT_EQ(lines[3][8], "read " + t + "/d_folder.bmp: is a directory");
  EXPECT_EQ(lines[4][1], "good.bmp");
  EXPECT_EQ(lines[4][8], "");
}

TEST(FaultTest, ResultsOnAFullDiskEndTheRun) {
  TempDir dir;
  dir.WriteFile("t/a.bmp", image());
  const Measured run = Roost({"-o", "/dev/full", dir.Path("t")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.ends_with("\nroost: write /dev/full: no space left on device\n")) << run.err;
  EXPECT_EQ(run.err.find("wrote"), std::string::npos) << "no summary after a failed write";
}

TEST(FaultTest, ResultsInAFolderWithoutWritePermissionEndTheRun) {
  if (!testing_support::CanRunAsNobody()) GTEST_SKIP() << "needs root and setpriv";
  TempDir dir;
  Chmod(dir.path(), 0755);
  dir.WriteFile("t/a.bmp", image());
  Chmod(dir.Path("t"), 0755);
  Chmod(dir.Path("t/a.bmp"), 0644);
  const std::string locked = dir.MakeDir("locked");
  Chmod(locked, 0755);  // root's, so nobody may not create files in it
  const Measured run = Roost({"-o", locked + "/out.csv", dir.Path("t")}, {.as_nobody = true});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.ends_with("roost: open " + locked + "/out.csv: permission denied\n"))
      << run.err;
  EXPECT_FALSE(Exists(locked + "/out.csv"));
}

// Header sizes whose arrays would take terabytes, or overflow 64 bits: the
// load refuses them before reading or allocating anything of that size.
TEST(FaultTest, WeightsAskingForTerabytesAreRefusedAtOnce) {
  TempDir dir;
  dir.MakeDir("t");
  const std::string thresholds =
      R"("outputs":["LT","ST","Bat"],"thresholds":{"LT":[0.1,0.9],"ST":[0.1,0.9],"Bat":[0.1,0.9]})";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"bins":63,"hidden":1099511627776,)" + thresholds + "}", "roost: EOF\n"},
      {R"({"bins":1000000000000,"hidden":1000000000000,)" + thresholds + "}", "roost: weights: "},
      {R"({"bins":63,"convs":[{"In":1,"Out":4611686018427387904,"PoolT":1,"PoolF":1}],"hidden":1,)" +
           thresholds + "}",
       "roost: weights: "},
      {R"({"bins":63,"convs":[{"In":1,"Out":100000000000,"PoolT":1,"PoolF":1}],"hidden":1,)" +
           thresholds + "}",
       "roost: EOF\n"},
  };
  for (const auto& [header, message] : cases) {
    const std::string weights =
        dir.WriteFile("big.weights", testing_support::WeightsFile(header, {}));
    const Measured run = Roost({"-weights", weights, dir.Path("t")});
    std::printf("[ figures  ] terabyte weights: peak RSS %s, %.3f s\n", Mib(run.peak_kib).c_str(),
                run.seconds);
    EXPECT_EQ(run.status, 1) << header;
    EXPECT_TRUE(run.err.starts_with(message)) << header << "\n" << run.err;
    EXPECT_LT(run.peak_kib, 64 * 1024) << header;
  }
}

// Files that are not regular files but pass the scan under a .bmp name: a
// FIFO, whose open waits for a writer that never comes, and a link to an
// endless device, whose read never ends. Each must get its line and let the
// run go on. Both are bounded in time and memory, so that a regression fails
// instead of hanging.
TEST(FaultTest, FifoNamedBmpDoesNotHangTheRun) {
  TempDir dir;
  const std::string t = dir.MakeDir("t");
  dir.WriteFile("t/good.bmp", image());
  ASSERT_EQ(mkfifo((t + "/fifo.bmp").c_str(), 0644), 0);
  const Measured run = Roost({"-o", dir.Path("out.csv"), t}, {.timeout_seconds = 20});
  ASSERT_EQ(run.status, 1) << run.err;
  const auto lines = Lines(testing_support::ReadWholeFile(dir.Path("out.csv")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0][1], "fifo.bmp");
  EXPECT_NE(lines[0][8], "");
}

TEST(FaultTest, EndlessDeviceNamedBmpIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space cap does not mix with sanitizers";
#endif
  TempDir dir;
  const std::string t = dir.MakeDir("t");
  dir.WriteFile("t/good.bmp", image());
  ASSERT_EQ(symlink("/dev/zero", (t + "/zero.bmp").c_str()), 0);
  const Measured run =
      Roost({"-o", dir.Path("out.csv"), t}, {.timeout_seconds = 20, .address_space_mib = 4096});
  ASSERT_EQ(run.status, 1) << run.err;
  const auto lines = Lines(testing_support::ReadWholeFile(dir.Path("out.csv")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1][1], "zero.bmp");
  EXPECT_NE(lines[1][8], "");
}

}  // namespace
}  // namespace robustness
