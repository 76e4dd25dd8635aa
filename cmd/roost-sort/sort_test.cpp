/*
 * Runs the built roost-sort program as a child process and judges it by its exit status, its
 * standard error and the files it leaves. The fixture builds a small survey folder with a table
 * for each of its tests; a test then adds what it needs, runs the program and compares snapshots
 * made by tree() before and after. An unchanged snapshot shows that a refusal wrote nothing. The
 * refusal messages are compared whole, so a message reworded in the program must be reworded here
 * too.
 */
#ifndef _WIN32  // hard links, inodes and "/" paths: Linux
// roost-sort as a user runs it, on a small survey tree: the links or copies
// land in the right folders, the originals stay as they were, and the
// refusals leave everything untouched.
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// Starts with the UTF-8 byte order mark. The literal is split after it because a hex escape takes
// in as many hex digits as follow, and the F of Folder is one.
constexpr char kHeader[] = "\xEF\xBB\xBF" "Folder,Filename,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat";

// A corrected table: c.bmp was "LT" to the machine and is "ST" now; bad.bmp
// and the link s.bmp, which leads out of the survey, roost could not read.
const std::vector<std::string> kLines = {
    ",a.bmp,LT,Yes,No,0.912,0.010,w64,,m1,Yes,0.950",
    "n1,b.bmp,Non-bat,No,No,0.001,0.002,h64,,m1,No,0.003",
    "n1/deep,\"c, d.bmp\",ST,Yes,No,0.900,0.100,w64,,m1,Yes,0.990",
    "n2,bad.bmp,,,,,,,not an EX7 bat bmp: no BM header (3 bytes),m1,,",
    ",s.bmp,,,,,,,not an EX7 bat bmp: bad palette,m1,,",
};

// The keys are category, then subfolder, then name. The bytes differ from image to image, so a
// file that landed under the wrong name shows up.
const std::map<std::string, std::string> kSorted = {
    {"LT/a.bmp", "BM image a"},
    {"Non-bat/n1/b.bmp", "BM image b"},
    {"ST/n1/deep/c, d.bmp", "BM image c"},
};

// Every file below root with its bytes, and every folder ("/" for one);
// links, FIFOs and devices are named, never opened.
std::map<std::string, std::string> tree(const std::string& root) {
  // A root that does not exist gives an empty map, so a snapshot can be taken before the program
  // has made its output folder.
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    // The link test must come first: is_directory and is_regular_file follow links, so a link to a
    // folder would pass for the folder itself.
    if (e.is_symlink()) files[name] = "->";
    else if (e.is_directory()) files[name] = "/";
    else if (!e.is_regular_file()) files[name] = "special";
    else files[name] = ReadWholeFile(e.path().string());
  }
  return files;
}

// The files of a tree, without its folders.
std::map<std::string, std::string> filesOf(const std::string& root) {
  auto files = tree(root);
  // Dropped so that a test can compare images alone with kSorted, without listing the folders in
  // between.
  std::erase_if(files, [](const auto& entry) { return entry.second == "/"; });
  return files;
}

ino_t inode(const std::string& path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_ino;
}

// Puts folder in place of each "@". The search starts again from the front after every
// replacement, so folder must hold no "@" itself or the loop would not end.
std::string filled(std::string text, const std::string& folder) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
  return text;
}

class RoostSort : public ::testing::Test {
 protected:
  // s.bmp is a link whose target starts with "BM" and has a .bmp name, so only the place it leads
  // to can be the reason for refusing it.
  void SetUp() override {
    dir_.WriteFile("run/a.bmp", "BM image a");
    dir_.WriteFile("run/n1/b.bmp", "BM image b");
    dir_.WriteFile("run/n1/deep/c, d.bmp", "BM image c");
    dir_.WriteFile("run/n2/bad.bmp", "abc");
    dir_.WriteFile("outside/secret.bmp", "BM secret");
    ASSERT_EQ(symlink(dir_.Path("outside/secret.bmp").c_str(), dir_.Path("run/s.bmp").c_str()), 0);
    writeTable(kLines);
  }

  void writeTable(const std::vector<std::string>& lines) {
    std::string text = std::string(kHeader) + "\n";
    for (const std::string& line : lines) text += line + "\n";
    dir_.WriteFile("run/results.csv", text);
  }

  testing_support::RunResult sort(const std::string& out, const std::string& files = "link",
                                  const testing_support::RunOptions& run = {}) {
    return testing_support::Run({binary_, "-o", out, "-files", files, dir_.Path("run/results.csv")},
                                run);
  }

  TempDir dir_;
  // A member rather than a constant, because the test that runs as another user points it at a
  // copy of the program.
  std::string binary_ = ROOST_SORT_BINARY;
};

TEST_F(RoostSort, LinksOrCopiesIntoOneFolderPerCategoryKeepingSubfolders) {
  // Taken once, ahead of both runs, so the second comparison would also catch a change left by the
  // first.
  const auto before = tree(dir_.Path("run"));
  for (const std::string files : {"link", "copy"}) {
    SCOPED_TRACE(files);
    const std::string out = dir_.Path("sorted-" + files);
    auto run = sort(out, files);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, (files == "link" ? "linked 3 and copied 0 images into "
                                        : "linked 0 and copied 3 images into ") +
                           out + "; left out 2 that roost could not read\n");
    EXPECT_EQ(filesOf(out), kSorted);
    for (const auto& [path, bytes] : kSorted) {
      // Cuts off the category to find the original: "ST/n1/deep/c, d.bmp" becomes "run/n1/deep/c,
      // d.bmp".
      const std::string original = dir_.Path("run/" + path.substr(path.find('/') + 1));
      // Two names with one inode number are one file, so the numbers must match for links and must
      // differ for copies.
      EXPECT_EQ(inode(out + "/" + path) == inode(original), files == "link") << path;
    }
    EXPECT_EQ(tree(dir_.Path("run")), before);
  }
}

// A run stopped part way (a full disk, Ctrl-C) leaves some images sorted
// and perhaps a half copy under a temporary name: the same command again
// finishes the job.
TEST_F(RoostSort, ARerunFinishesWhatAStoppedRunBegan) {
  const std::string out = dir_.Path("sorted");
  ASSERT_EQ(sort(out).status, 0);
  ASSERT_EQ(unlink(dir_.Path("sorted/ST/n1/deep/c, d.bmp").c_str()), 0);
  ASSERT_EQ(unlink(dir_.Path("sorted/Non-bat/n1/b.bmp").c_str()), 0);
  dir_.WriteFile("sorted/Non-bat/n1/b.bmp", "BM image b");  // a whole copy
  // filesOf(out) must equal kSorted after the rerun, so this leftover has to be gone by then and
  // not merely ignored.
  dir_.WriteFile("sorted/ST/n1/deep/.c, d.bmp.roost-sort.tmp", "BM im");  // a half one
  auto run = sort(out, "copy");
  ASSERT_EQ(run.status, 0) << run.err;
  // a.bmp is still the hard link of the first run and b.bmp is a separate file of the same bytes;
  // both count as there already. Only the image from n1/deep is copied.
  EXPECT_EQ(run.err, "linked 0 and copied 1 images into " + out +
                         "; 2 were there already; left out 2 that roost could not read\n");
  EXPECT_EQ(filesOf(out), kSorted);
  // Now in link mode: the copies already in place are accepted and not replaced by links, hence 0
  // linked.
  run = sort(out);
  EXPECT_EQ(run.err, "linked 0 and copied 0 images into " + out +
                         "; 3 were there already; left out 2 that roost could not read\n");
}

TEST_F(RoostSort, RefusesAndWritesNothing) {
  const std::string table = dir_.Path("run/results.csv");
  dir_.WriteFile("taken/LT/a.bmp", "older");
  dir_.WriteFile("filed/LT", "a file where a folder goes");
  dir_.MakeDir("linked");
  dir_.WriteFile("victim/keep", "victim");
  // If this link were followed, the sorted image would be written into the survey's own folder n1.
  ASSERT_EQ(symlink(dir_.Path("run/n1").c_str(), dir_.Path("linked/Non-bat").c_str()), 0);
  dir_.MakeDir("planted");
  ASSERT_EQ(symlink(dir_.Path("victim").c_str(), dir_.Path("planted/LT").c_str()), 0);
  ASSERT_EQ(symlink(dir_.Path("victim").c_str(), dir_.Path("out-link").c_str()), 0);
  ASSERT_EQ(symlink(dir_.Path("outside").c_str(), dir_.Path("run/evil").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", dir_.Path("run/z.bmp").c_str()), 0);
  ASSERT_EQ(mkfifo(dir_.Path("run/f.bmp").c_str(), 0644), 0);
  // Making a device node needs privileges that a test run may lack, so its case is added further
  // down only when this succeeded.
  const bool device = mknod(dir_.Path("run/d.bmp").c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
  // Starts with "BM", so its name alone is what gets it refused; fake.bmp below is the reverse, a
  // good name with the wrong bytes.
  dir_.WriteFile("run/notes.txt", "BM not an image");
  dir_.WriteFile("run/fake.bmp", "GIF89a");
  dir_.MakeDir("run/dir.bmp");
  struct Case {
    std::string name;
    std::vector<std::string> lines;  // the table; empty: kLines
    std::string out;                 // relative to the temporary folder
    std::string error;               // after "roost-sort: "; "@" stands for the folder
  };
  // The rest of a table line after the file name, so ",a.bmp" + lt is a whole line for an image in
  // the survey folder itself.
  const std::string lt = ",LT,Yes,No,0.9,0.1,w64,,m1,Yes,0.9";
  std::vector<Case> cases = {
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
      {"a file where a folder goes", {}, "filed", "mkdir @/filed/LT: not a directory"},
      {"through a link into the survey", {"n1,b.bmp,Non-bat,No,No,0.1,0.1,w64,,m1,No,0.1"},
       "linked", "refusing to write @/linked/Non-bat: it is a link; the sorted folders must hold no links"},
      {"through a link in the output", {",a.bmp" + lt}, "planted",
       "refusing to write @/planted/LT: it is a link; the sorted folders must hold no links"},
      {"an output folder that is a link", {",a.bmp" + lt}, "out-link",
       "refusing to write @/out-link: it is a link; name the folder it leads to instead"},
      {"an unknown category", {",a.bmp,Lt,Yes,No,0.9,0.1,w64,,m1,Yes,0.9"}, "out",
       "@/run/results.csv: line 1: unknown category \"Lt\""},
      {"a folder above the survey", {"../x,a.bmp" + lt}, "out",
       "@/run/results.csv: line 1: the file ../x/a.bmp is not below the survey folder"},
      {"a folder link out of the survey", {",a.bmp" + lt, "evil,secret.bmp" + lt}, "out",
       "refusing to sort @/run/evil/secret.bmp: it leads to @/outside/secret.bmp, outside the "
       "survey folder @/run"},
      {"a file link out of the survey", {",s.bmp" + lt}, "out",
       "refusing to sort @/run/s.bmp: it leads to @/outside/secret.bmp, outside the survey "
       "folder @/run"},
      {"a link to a device", {",z.bmp" + lt}, "out",
       "refusing to sort @/run/z.bmp: it leads to /dev/zero, outside the survey folder @/run"},
      {"a FIFO", {",f.bmp" + lt}, "out", "read @/run/f.bmp: not a regular file"},
      {"not an image's name", {",notes.txt" + lt}, "out",
       "refusing to sort @/run/notes.txt: not a .bmp image"},
      {"not a BMP", {",fake.bmp" + lt}, "out", "refusing to sort @/run/fake.bmp: not a BMP image"},
      {"a folder", {",dir.bmp" + lt}, "out", "read @/run/dir.bmp: is a directory"},
      {"a missing image", {"n1,gone.bmp" + lt}, "out",
       "stat @/run/n1/gone.bmp: no such file or directory"},
      {"a file named twice", {",a.bmp" + lt, ",a.bmp" + lt}, "out",
       "@/run/results.csv: line 2: the table names @/run/a.bmp twice"},
      {"a table that is a FIFO", {}, "out", "read @/run/results.csv: not a regular file"},
  };
  if (device) cases.push_back({"a device", {",d.bmp" + lt}, "out", "read @/run/d.bmp: not a regular file"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written before the snapshot is taken, so that the new table is not mistaken for a change
    // made by the program.
    writeTable(c.lines.empty() ? kLines : c.lines);
    if (c.name == "a table that is a FIFO") {
      ASSERT_EQ(unlink(table.c_str()), 0);
      ASSERT_EQ(mkfifo(table.c_str(), 0644), 0);
    }
    const auto before = tree(dir_.path());
    auto run = testing_support::Run({ROOST_SORT_BINARY, "-o", dir_.Path(c.out), table});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "roost-sort: " + filled(c.error, dir_.path()) + "\n");
    EXPECT_EQ(tree(dir_.path()), before);
    // The FIFO has to go before the next case, whose writeTable would otherwise write to it
    // instead of making a regular file.
    if (c.name == "a table that is a FIFO") {
      ASSERT_EQ(unlink(table.c_str()), 0);
    }
  }
}

// Permission bits bind only a user other than root.
TEST_F(RoostSort, RefusesWhatTheUserMayNotReadOrWrite) {
  if (!testing_support::CanRunAsNobody()) GTEST_SKIP() << "needs root and setpriv";
  // The other user may not be able to reach the build folder, so the program is copied next to the
  // test's data and made executable for everyone.
  binary_ = dir_.Path("roost-sort");
  fs::copy_file(ROOST_SORT_BINARY, binary_);
  chmod(binary_.c_str(), 0755);
  dir_.MakeDir("open");
  chmod(dir_.Path("open").c_str(), 0777);
  dir_.MakeDir("shut");
  struct Case {
    std::string name, out, error;
    std::string locked;  // a file made unreadable for the case
  };
  const Case cases[] = {
      {"an unreadable image", "open/sorted", "open @/run/a.bmp: permission denied", "run/a.bmp"},
      {"an unwritable output", "shut/sorted", "mkdir @/shut/sorted: permission denied", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves the file readable to its owner alone. The test itself runs as root and can still read
    // it for the snapshots.
    if (!c.locked.empty()) chmod(dir_.Path(c.locked).c_str(), 0600);
    const auto before = tree(dir_.path());
    auto run = sort(dir_.Path(c.out), "copy", {.cwd = "", .as_nobody = true});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "roost-sort: " + filled(c.error, dir_.path()) + "\n");
    EXPECT_EQ(tree(dir_.path()), before);
    if (!c.locked.empty()) chmod(dir_.Path(c.locked).c_str(), 0644);
  }
}

TEST(RoostSortUsage, NeedsAnOutputFolderAndOneTable) {
  // In turn: no output folder, no table, and a value that -files does not know. t.csv need not
  // exist, since the command line is refused before a table is opened.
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
