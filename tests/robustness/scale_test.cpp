// Large inputs: a tree of 50 000 files of every kind, and files far larger
// than the memory. Each test prints the run's peak memory and time.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "tests/robustness/robustness.h"

namespace robustness {
namespace {

using testing_support::MakeEx7;
using testing_support::TempDir;

void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

void makeDir(const std::string& path, mode_t mode = 0755) {
  ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
}

uint8_t pattern(int64_t step, int bin) { return static_cast<uint8_t>((step * 29 + bin * 7) % 200); }

// What the file of index i is, and the Problem its line must carry.
enum class Kind { kW64, kH64, kText, kEmpty, kTruncated, kUnreadable };

Kind kindOf(int i, bool unreadable) {
  switch (i % 10) {
    case 6: return Kind::kText;
    case 7: return Kind::kEmpty;
    case 8: return Kind::kH64;
    case 9: return unreadable ? Kind::kUnreadable : Kind::kTruncated;
    default: return Kind::kW64;
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Expected {
  std::string folder, name, layout, problem;
};

// 50 folders of 10 folders of 100 files, the last digit of a file's number
// choosing its kind; a text file beside them is not listed.
TEST(ScaleTest, FiftyThousandFilesEachGetOneSortedLine) {
  const bool as_nobody = testing_support::CanRunAsNobody();
  TempDir dir;
  Chmod(dir.path(), 0755);
  const std::string root = dir.Path("tree"), out_dir = dir.Path("out");
  makeDir(root);
  makeDir(out_dir, 0777);
  Chmod(out_dir, 0777);
  const std::string w64 = MakeEx7(4, "w64", pattern), h64 = MakeEx7(4, "h64", pattern);
  const std::string truncated = w64.substr(0, 1100);

  std::vector<Expected> want;
  int bad = 0;
  for (int a = 0; a < 50; ++a) {
    const std::string level1 = "d" + std::to_string(100 + a);
    makeDir(root + "/" + level1);
    for (int b = 0; b < 10; ++b) {
      const std::string folder = level1 + "/s" + std::to_string(b);
      makeDir(root + "/" + folder);
      writeFile(root + "/" + folder + "/notes.txt", "not listed");
      for (int i = 0; i < 100; ++i) {
        // Appended, not "f" + ...: GCC 12 warns falsely (-Wrestrict) on a
        // literal before a temporary string.
        std::string name = "f";
        name += std::to_string(1000 + i) + ".bmp";
        const std::string path = root + "/" + folder + "/" + name;
        Expected e{folder, name, "", ""};
        switch (kindOf(i, as_nobody)) {
          case Kind::kW64:
            writeFile(path, w64);
            e.layout = "w64";
            break;
          case Kind::kH64:
            writeFile(path, h64);
            e.layout = "h64";
            break;
          case Kind::kText:
            writeFile(path, "not a bitmap");
            e.problem = "not an EX7 bat bmp: no BM header (12 bytes)";
            break;
          case Kind::kEmpty:
            writeFile(path, "");
            e.problem = "not an EX7 bat bmp: no BM header (0 bytes)";
            break;
          case Kind::kTruncated:
            writeFile(path, truncated);
            e.problem = "not an EX7 bat bmp: truncated: 1100 bytes, need 1398";
            break;
          case Kind::kUnreadable:
            writeFile(path, w64, 0);
            e.problem = "open " + path + ": permission denied";
            break;
        }
        bad += e.problem.empty() ? 0 : 1;
        want.push_back(std::move(e));
      }
    }
  }
  // The names are built so that the byte order of the paths is this order.
  ASSERT_TRUE(std::is_sorted(want.begin(), want.end(), [](const Expected& x, const Expected& y) {
    return x.folder + "/" + x.name < y.folder + "/" + y.name;
  }));

  const std::string results = out_dir + "/results.csv";
  const Measured run = Roost({"-o", results, root}, {.as_nobody = as_nobody});
  std::printf("[ figures  ] 50000 files%s: peak RSS %s, %.1f s\n", as_nobody ? " (as nobody)" : "",
              Mib(run.peak_kib).c_str(), run.seconds);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.err.starts_with("roost ")) << run.err.substr(0, 200);
  EXPECT_TRUE(
      run.err.ends_with("roost: " + std::to_string(bad) +
                        " files could not be read as EX7 bat bmps; see the Problem column\n"))
      << run.err.substr(run.err.size() > 300 ? run.err.size() - 300 : 0);
  const auto lines = Lines(testing_support::ReadWholeFile(results));
  ASSERT_EQ(lines.size(), want.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < lines.size() && mismatches < 10; ++i) {
    const auto& line = lines[i];
    const Expected& e = want[i];
    const bool ok = line.size() == 12 && line[0] == e.folder && line[1] == e.name &&
                    line[7] == e.layout && line[8] == e.problem &&
                    (e.problem.empty() ? line[2] != "" && line[5].size() == 5 : line[2] == "");
    if (!ok) {
      ++mismatches;
      ADD_FAILURE() << "line " << i + 1 << " for " << e.folder << "/" << e.name << ": "
                    << (line.size() > 8 ? line[8] : "short line");
    }
  }
  // The rows of 50 000 files and their paths take a few megabytes; the images
  // in flight, one per worker, much less. Anything near this bound means
  // something per file is being kept. A sanitizer's quarantine and shadow
  // memory come on top.
  EXPECT_LT(run.peak_kib, kSanitized ? 1024 * 1024 : 256 * 1024);
}

// A file of width 64 and the given height with a valid header and palette,
// sparse beyond them: as long as its rows, but taking no room on the disk.
void writeSparseEx7(const std::string& path, int32_t height, int64_t length) {
  std::string head = MakeEx7(1, "w64", [](int64_t, int) { return 0; }).substr(0, 1078);
  for (int k = 0; k < 4; ++k) head[22 + k] = static_cast<char>((height >> (8 * k)) & 0xFF);
  writeFile(path, head);
  ASSERT_EQ(truncate(path.c_str(), length), 0) << path;
}

// Files far larger than the memory: each is its own line's problem, read
// only as far as its headers, and the rest of the folder is classified. A
// run's images may hold at most half the memory (or half the address-space
// limit) at once, so the same holds however many such files there are.
TEST(ScaleTest, ImagesLargerThanMemoryAreTheirLinesProblems) {
  TempDir dir;
  const std::string t = dir.MakeDir("t");
  writeFile(t + "/good.bmp", MakeEx7(64, "w64", pattern));
  // 100 GB of nothing; every row of the highest image the format allows
  // (137 GB, 2^31 - 2 steps); one of 2.5 GB.
  writeFile(t + "/huge_zero.bmp", "");
  ASSERT_EQ(truncate((t + "/huge_zero.bmp").c_str(), int64_t{100} << 30), 0);
  writeSparseEx7(t + "/huge_rows.bmp", INT32_MAX, 1078 + int64_t{64} * INT32_MAX);
  writeSparseEx7(t + "/large.bmp", 40'000'001, 1078 + int64_t{64} * 40'000'001);
  const std::vector<std::string> problems = {
      "",
      "out of memory for an image of 2147483646 time steps",
      "not an EX7 bat bmp: no BM header (107374182400 bytes)",
  };

  struct Case {
    const char* what;
    Limits limits;
    std::string large_problem;  // that of the 2.5 GB image
  };
  std::vector<Case> cases;
  // Without a limit, whether the 2.5 GB image is classified depends on the
  // machine's memory; it takes minutes either way, so it is left out there.
  if (!kSanitized) {
    cases.push_back({"address space 2 GiB", {.timeout_seconds = 120, .address_space_mib = 2048},
                     "out of memory for an image of 40000000 time steps"});
  }
  for (const Case& c : cases) {
    const Measured run = Roost({"-o", dir.Path("out.csv"), t}, c.limits);
    std::printf("[ figures  ] images larger than memory, %s: peak RSS %s, %.2f s\n", c.what,
                Mib(run.peak_kib).c_str(), run.seconds);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.err.ends_with("roost: 3 files could not be read as EX7 bat bmps; see the "
                                  "Problem column\n"))
        << run.err;
    const auto lines = Lines(testing_support::ReadWholeFile(dir.Path("out.csv")));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0][1], "good.bmp");
    EXPECT_NE(lines[0][2], "");
    for (std::size_t i = 0; i < problems.size(); ++i) EXPECT_EQ(lines[i][8], problems[i]);
    EXPECT_EQ(lines[3][1], "large.bmp");
    EXPECT_EQ(lines[3][8], c.large_problem);
    EXPECT_LT(run.peak_kib, 64 * 1024) << c.what;
  }
  // Without a limit, the two huge files alone.
  std::filesystem::remove(t + "/large.bmp");
  const Measured run = Roost({"-o", dir.Path("out.csv"), t}, {.timeout_seconds = 120});
  std::printf("[ figures  ] images larger than memory: peak RSS %s, %.2f s\n",
              Mib(run.peak_kib).c_str(), run.seconds);
  EXPECT_EQ(run.status, 1) << run.err;
  const auto lines = Lines(testing_support::ReadWholeFile(dir.Path("out.csv")));
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < problems.size(); ++i) EXPECT_EQ(lines[i][8], problems[i]);
  EXPECT_LT(run.peak_kib, kSanitized ? 1024 * 1024 : 64 * 1024);
}

}  // namespace
}  // namespace robustness
