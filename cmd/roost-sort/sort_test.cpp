#ifndef _WIN32  // hard links, inodes and "/" paths: Linux
// roost-sort as a user runs it, on a small survey tree: the links or copies
// land in the right folders, the originals stay as they were, and the
// refusals leave everything untouched.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace sort_images {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;

using testing_support::TempDir;

constexpr char kHeader[] = "\xEF\xBB\xBF" "Folder,Filename,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat";

// A corrected table: c.bmp was "LT" to the machine and is "ST" now.
const std::vector<std::string> kLines = {
    ",a.bmp,LT,Yes,No,0.912,0.010,w64,,m1,Yes,0.950",
    "n1,b.bmp,Non-bat,No,No,0.001,0.002,h64,,m1,No,0.003",
    "n1/deep,\"c, d.bmp\",ST,Yes,No,0.900,0.100,w64,,m1,Yes,0.990",
    "n2,bad.bmp,,,,,,,not an EX7 bat bmp: no BM header (3 bytes),m1,,",
};

// Every file below root with its bytes, and every folder ("/" for one).
std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (e.is_symlink()) files[name] = "->";
    else if (e.is_directory()) files[name] = "/";
    else files[name] = ReadWholeFile(e.path().string());
  }
  return files;
}

ino_t inode(const std::string& path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_ino;
}

class RoostSort : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("run/a.bmp", "image a");
    dir_.WriteFile("run/n1/b.bmp", "image b");
    dir_.WriteFile("run/n1/deep/c, d.bmp", "image c");
    dir_.WriteFile("run/n2/bad.bmp", "abc");
    writeTable(kLines);
  }

  void writeTable(const std::vector<std::string>& lines) {
    std::string text = std::string(kHeader) + "\n";
    for (const std::string& line : lines) text += line + "\n";
    dir_.WriteFile("run/results.csv", text);
  }

  TempDir dir_;
};

TEST_F(RoostSort, LinksOrCopiesIntoOneFolderPerCategoryKeepingSubfolders) {
  const std::map<std::string, std::string> want = {
      {"LT/a.bmp", "image a"},
      {"Non-bat/n1/b.bmp", "image b"},
      {"ST/n1/deep/c, d.bmp", "image c"},
      {"not read/n2/bad.bmp", "abc"},
  };
  const auto before = tree(dir_.Path("run"));
  for (const std::string files : {"link", "copy"}) {
    SCOPED_TRACE(files);
    const std::string out = dir_.Path("sorted-" + files);
    auto run = testing_support::Run({ROOST_SORT_BINARY, "-o", out, "-files", files, dir_.Path("run/results.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, files == "link" ? "linked 4 and copied 0 images into " + out + "\n"
                                       : "linked 0 and copied 4 images into " + out + "\n");
    auto got = tree(out);
    std::erase_if(got, [](const auto& entry) { return entry.second == "/"; });
    EXPECT_EQ(got, want);
    for (const auto& [path, bytes] : want) {
      const std::string original = dir_.Path("run/" + path.substr(path.find('/') + 1));
      EXPECT_EQ(inode(out + "/" + path) == inode(original), files == "link") << path;
    }
    EXPECT_EQ(tree(dir_.Path("run")), before);
  }
}

TEST_F(RoostSort, RefusesAndWritesNothing) {
  const std::string table = dir_.Path("run/results.csv");
  dir_.WriteFile("taken/LT/a.bmp", "older");
  dir_.MakeDir("linked");
  ASSERT_EQ(symlink(dir_.Path("run/n1").c_str(), dir_.Path("linked/Non-bat").c_str()), 0);
  struct Case {
    std::string name;
    std::vector<std::string> lines;  // the table; empty: kLines
    std::string out;                 // relative to the temporary folder
    std::string error;               // after "roost-sort: "; "@" stands for the folder
  };
  const std::vector<Case> cases = {
      {"inside the survey", {}, "run/sorted",
       "refusing to write @/run/sorted: it is the survey folder @/run, inside it or around it; "
       "choose a folder outside the survey"},
      {"the survey itself", {}, "run",
       "refusing to write @/run: it is the survey folder @/run, inside it or around it; "
       "choose a folder outside the survey"},
      {"around the survey", {}, ".",
       "refusing to write @/.: it is the survey folder @/run, inside it or around it; "
       "choose a folder outside the survey"},
      {"over an existing file", {}, "taken", "create @/taken/LT/a.bmp: file exists"},
      {"through a link into the survey", {"n1,b.bmp,Non-bat,No,No,0.1,0.1,w64,,m1,No,0.1"},
       "linked", "refusing to write @/linked/Non-bat/n1/: it leads into the survey folder @/run"},
      {"an unknown category", {",a.bmp,Lt,Yes,No,0.9,0.1,w64,,m1,Yes,0.9"}, "out",
       "@/run/results.csv: line 1: unknown category \"Lt\""},
      {"a folder above the survey", {"../x,a.bmp,LT,Yes,No,0.9,0.1,w64,,m1,Yes,0.9"}, "out",
       "@/run/results.csv: line 1: the file ../x/a.bmp is not below the survey folder"},
      {"a missing image", {"n1,gone.bmp,LT,Yes,No,0.9,0.1,w64,,m1,Yes,0.9"}, "out",
       "stat @/run/n1/gone.bmp: no such file or directory"},
      {"a file named twice", {",a.bmp,LT,Yes,No,0.9,0.1,w64,,m1,Yes,0.9",
                              ",a.bmp,LT,Yes,No,0.9,0.1,w64,,m1,Yes,0.9"}, "out",
       "@/run/results.csv: line 2: the table names @/run/a.bmp twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeTable(c.lines.empty() ? kLines : c.lines);
    const auto before = tree(dir_.path());
    auto run = testing_support::Run({ROOST_SORT_BINARY, "-o", dir_.Path(c.out), table});
    EXPECT_EQ(run.status, 1);
    std::string error = c.error;
    for (size_t at; (at = error.find('@')) != std::string::npos;) error.replace(at, 1, dir_.path());
    EXPECT_EQ(run.err, "roost-sort: " + error + "\n");
    EXPECT_EQ(tree(dir_.path()), before);
  }
}

TEST(RoostSortUsage, NeedsAnOutputFolderAndOneTable) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"t.csv"}, {"-o", "x"}, {"-o", "x", "-files", "move", "t.csv"}}) {
    std::vector<std::string> argv = {ROOST_SORT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = testing_support::Run(argv);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: roost-sort -o folder"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace sort_images
#endif  // _WIN32
