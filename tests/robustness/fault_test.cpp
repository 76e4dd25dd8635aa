// Faults from outside: trees deeper and paths longer than the system allows,
// files that vanish or shrink after the scan, a results file that cannot be
// written, a weights file that asks for terabytes, and, for every tool's
// output, links and FIFOs planted at its name, a closed pipe on standard
// error, a full disk and an output that is an input.
#include <fcntl.h>
#include <limits.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nn/model.h"
#include "tests/robustness/robustness.h"
#include "tests/support/random_model.h"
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

// Every output of every tool, run against a small world: a folder of images
// with a labels file, weights and roost's table of the folder. Each output
// goes through a temporary file renamed over its name, so that what was
// planted at the name is replaced, never followed, and a failure leaves the
// earlier file whole.
class ToolsTest : public testing::Test {
 protected:
  struct Tool {
    std::string name;               // the binary, as it prefixes its messages
    std::vector<std::string> args;  // "OUT" stands for the output's path
    std::string out;                // where the output goes
    int status = 0;                 // of a run that works
  };

  void SetUp() override {
    const char* categories[] = {"LT", "ST", "Both", "Bat", "Non-bat"};
    std::string labels = "Folder,Filename,Category,SNR\n";
    for (int i = 0; i < 10; ++i) {
      std::string name = "a";
      name += std::to_string(i) + ".bmp";
      dir_.WriteFile("t/" + name, testing_support::MakeEx7(64, "w64", [i](int64_t s, int b) {
                       return static_cast<uint8_t>((s * (i + 3) + b * 7 + i * i) % 251);
                     }));
      labels += std::string(",") + name + "," + categories[i % 5] + ",20.0\n";
    }
    labels_ = dir_.WriteFile("t/labels.csv", labels);
    testing_support::ModelShape shape;
    shape.convs = {{1, 2, 2, 2}};
    shape.hidden = 3;
    nn::Weights model = testing_support::RandomWeights(shape, 7);
    model.meta.Version = "out-1";
    model.meta.Outputs = {"LT", "ST", "Bat"};
    model.meta.Thresholds = {{"LT", {0.3f, 0.7f}}, {"ST", {0.3f, 0.7f}}, {"Bat", {0.3f, 0.7f}}};
    weights_ = dir_.WriteFile("w.weights", testing_support::WeightsFileFor(model));
    table_ = dir_.Path("table.csv");
    ASSERT_EQ(Roost({"-weights", weights_, "-o", table_, dir_.Path("t")}).status, 0);
  }

  // One run of every tool with its output in folder out_dir.
  std::vector<Tool> tools(const std::string& out_dir) const {
    return {
        {"roost", {"-weights", weights_, "-o", "OUT", dir_.Path("t")}, out_dir + "/r.csv"},
        {"roost-review", {"-o", "OUT", table_}, out_dir + "/page.html"},
        // No synthetic world, for early stopping or the gate: its 6 000
        // images take tens of seconds on two cores under a sanitizer, near
        // the runs' limit of 60, and only the output matters here. Every
        // epoch kept and no gate, so that a model is learned and written.
        {"roost-train",
         {"-labels", labels_, "-o", "OUT", "-epochs", "1", "-val", "0.4", "-stop-world", "0",
          "-world", "0", "-patience", "0", "-gate", "off"},
         out_dir + "/new.weights"},
        {"roost-eval", {"-weights", weights_, "-labels", labels_, "-rows", "OUT"},
         out_dir + "/rows.csv"},
        {"roost-synth", {"-n", "2", "-o", out_dir + "/synth"}, out_dir + "/synth/labels.csv"},
    };
  }

  static Measured run(const Tool& tool, const Limits& limits = {}) {
    std::vector<std::string> argv = {ToolBinary(tool.name)};
    for (const std::string& arg : tool.args) argv.push_back(arg == "OUT" ? tool.out : arg);
    return RunMeasured(argv, limits);
  }

  static bool isRegularFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  // Names in a folder that look like a temporary file left behind.
  static std::vector<std::string> leftovers(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".tmp")) found.push_back(name);
    }
    return found;
  }

  TempDir dir_;
  std::string labels_, weights_, table_;
};

TEST_F(ToolsTest, PlantedLinkOrFifoAtTheNameIsReplaced) {
  const std::string precious = dir_.WriteFile("precious", "keep me");
  for (const std::string plant : {"link", "fifo"}) {
    const std::string out_dir = dir_.MakeDir("out-" + plant);
    dir_.MakeDir("out-" + plant + "/synth");
    for (const Tool& tool : tools(out_dir)) {
      if (plant == "link") {
        ASSERT_EQ(symlink(precious.c_str(), tool.out.c_str()), 0) << tool.out;
      } else {
        ASSERT_EQ(mkfifo(tool.out.c_str(), 0644), 0) << tool.out;
      }
      const Measured m = run(tool, {.timeout_seconds = 60});
      EXPECT_EQ(m.status, tool.status) << tool.name << " over a " << plant << "\n" << m.err;
      EXPECT_TRUE(isRegularFile(tool.out)) << tool.name << " over a " << plant;
      EXPECT_GT(testing_support::ReadWholeFile(tool.out).size(), 0u) << tool.name;
      EXPECT_EQ(testing_support::ReadWholeFile(precious), "keep me") << tool.name;
    }
    EXPECT_EQ(leftovers(out_dir), std::vector<std::string>{});
  }
}

// `tool 2>&1 | head -c 10`: the messages are lost, nothing else.
TEST_F(ToolsTest, ClosedPipeOnStandardErrorCostsOnlyTheMessages) {
  const std::string out_dir = dir_.MakeDir("out");
  for (const Tool& tool : tools(out_dir)) {
    const Measured m = run(tool, {.timeout_seconds = 60, .stderr_closed_pipe = true});
    EXPECT_EQ(m.status, tool.status) << tool.name;
    EXPECT_TRUE(isRegularFile(tool.out)) << tool.name;
  }
  // Same bytes as a run whose messages were read.
  const std::string table = testing_support::ReadWholeFile(out_dir + "/r.csv");
  EXPECT_EQ(table, testing_support::ReadWholeFile(table_));
}

// A disk that fills while the output is written: the error names the output,
// and the earlier file is still there, whole.
TEST_F(ToolsTest, FullDiskLeavesTheEarlierFileWhole) {
  const std::string disk = dir_.MakeDir("disk");
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};
  mkdir((disk + "/synth").c_str(), 0755);
  const std::string earlier = "an earlier file\n" + std::string(20000, 'x');
  std::vector<Tool> outputs = tools(disk);
  for (const Tool& tool : outputs) {
    std::ofstream(tool.out, std::ios::binary) << earlier;
  }
  // Fill what is left, so that the first block of any new file fails.
  {
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) {
    }
  }
  for (const Tool& tool : outputs) {
    const Measured m = run(tool, {.timeout_seconds = 60});
    EXPECT_EQ(m.status, 1) << tool.name << "\n" << m.err;
    if (tool.name != "roost-synth") {  // its images fail first, under their own names
      EXPECT_TRUE(m.err.ends_with(tool.name + ": write " + tool.out +
                                  ": no space left on device\n"))
          << m.err;
    }
    EXPECT_EQ(m.err.find("wrote"), std::string::npos) << tool.name;
    EXPECT_EQ(testing_support::ReadWholeFile(tool.out), earlier) << tool.name;
  }
  EXPECT_EQ(leftovers(disk), std::vector<std::string>{});
}

// Runs that must be refused before anything is written: an output that is
// one of the run's inputs (by its path written another way, or by a hard
// link), and a table that is a device.
TEST_F(ToolsTest, OutputThatIsAnInputIsRefusedFirst) {
  const std::string t = dir_.Path("t");
  const std::string image = t + "/a3.bmp";
  const std::string linked = dir_.Path("linked.csv");
  ASSERT_EQ(link(image.c_str(), linked.c_str()), 0);
  struct Case {
    Tool tool;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"roost", {"-o", "OUT", t}, t + "/./a3.bmp", 2},
       "roost: output " + t + "/./a3.bmp is the input " + image + "\n"},
      {{"roost", {"-o", "OUT", t}, linked, 2},
       "roost: output " + linked + " is the input " + image + "\n"},
      {{"roost", {"-weights", weights_, "-o", "OUT", t}, weights_, 2},
       "roost: output " + weights_ + " is the input " + weights_ + "\n"},
      {{"roost-review", {"-o", "OUT", table_}, table_, 2},
       "roost-review: output " + table_ + " is the input " + table_ + "\n"},
      {{"roost-review", {"OUT"}, "/dev/zero", 1},
       "roost-review: read /dev/zero: not a regular file\n"},
      {{"roost-train", {"-labels", labels_, "-o", "OUT"}, labels_, 2},
       "roost-train: output " + labels_ + " is the input " + labels_ + "\n"},
      {{"roost-train", {"-labels", labels_, "-o", "OUT"}, image, 2},
       "roost-train: output " + image + " is the input " + image + "\n"},
      {{"roost-train", {"-labels", labels_, "-init", weights_, "-o", "OUT"}, weights_, 2},
       "roost-train: output " + weights_ + " is the input " + weights_ + "\n"},
      {{"roost-eval", {"-weights", weights_, "-labels", labels_, "-rows", "OUT"}, labels_, 2},
       "roost-eval: output " + labels_ + " is the input " + labels_ + "\n"},
      {{"roost-eval", {"-weights", weights_, "-labels", labels_, "-rows", "OUT"}, linked, 2},
       "roost-eval: output " + linked + " is the input " + image + "\n"},
  };
  const std::string image_bytes = testing_support::ReadWholeFile(image);
  const std::string labels_bytes = testing_support::ReadWholeFile(labels_);
  const std::string weights_bytes = testing_support::ReadWholeFile(weights_);
  const std::string table_bytes = testing_support::ReadWholeFile(table_);
  for (const Case& c : cases) {
    const Measured m = run(c.tool, {.timeout_seconds = 60});
    EXPECT_EQ(m.status, c.tool.status) << c.err;
    EXPECT_EQ(m.err, c.err);
    EXPECT_EQ(m.out, "");
  }
  EXPECT_EQ(testing_support::ReadWholeFile(image), image_bytes);
  EXPECT_EQ(testing_support::ReadWholeFile(labels_), labels_bytes);
  EXPECT_EQ(testing_support::ReadWholeFile(weights_), weights_bytes);
  EXPECT_EQ(testing_support::ReadWholeFile(table_), table_bytes);
  EXPECT_EQ(leftovers(t), std::vector<std::string>{});
  EXPECT_EQ(leftovers(dir_.path()), std::vector<std::string>{});
}

// A labels file naming an image that is not one, and one whose images are
// all of one kind: the tools that read them say which file, and fail.
TEST_F(ToolsTest, BadImagesAndOneKindLabelsFailNamingTheCause) {
  const std::string t = dir_.Path("t");
  const std::string junk = dir_.WriteFile("t/junk.bmp", std::string(1294, 'j'));
  const std::string with_junk = dir_.WriteFile(
      "t/junk.csv", "Folder,Filename,Category,SNR\n,a0.bmp,LT,20.0\n,junk.bmp,ST,20.0\n");
  const std::string one_kind = dir_.WriteFile(
      "t/one.csv", "Folder,Filename,Category,SNR\n,a0.bmp,LT,20.0\n,a1.bmp,Both,20.0\n");
  const std::string refusal = junk + ": not an EX7 bat bmp: no BM header (1294 bytes)\n";
  // The trainer first says which rows it takes.
  const std::string whole =
      "roost-train: no \"Reviewed\" column: every row is taken as a label (2 rows)\n";
  const std::vector<std::pair<Tool, std::string>> cases = {
      {{"roost-train", {"-labels", with_junk, "-o", "OUT", "-epochs", "1"}, t + "/w", 1},
       whole + "roost-train: " + refusal},
      {{"roost-eval", {"-weights", weights_, "-labels", with_junk}, "", 1},
       "roost-eval: " + refusal + "roost-eval: 1 images failed\n"},
      // Without synthetic images mixed in (-rehearse 0) the rows alone must
      // show every output both ways.
      {{"roost-train",
        {"-labels", one_kind, "-o", "OUT", "-epochs", "1", "-val", "0", "-rehearse", "0"},
        t + "/w",
        1},
       whole +
           "roost-train: all 2 training images are positive for LT; each output needs images of "
           "both kinds\n"},
  };
  for (const auto& [tool, err] : cases) {
    const Measured m = run(tool, {.timeout_seconds = 60});
    EXPECT_EQ(m.status, tool.status) << err;
    EXPECT_EQ(m.err, err);
    EXPECT_FALSE(Exists(t + "/w")) << err;
  }
}

}  // namespace
}  // namespace robustness
