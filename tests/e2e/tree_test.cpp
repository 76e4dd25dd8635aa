// Folder trees: order, the Folder/Filename split, quoting, files that are not
// images, links, and where the run stops before or while writing.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;

// Runs roost on small trees built in a temporary directory and compares exit status, standard
// error and the results table as exact text. Each test writes a weights file and images, starts
// roost from inside that directory so that paths in messages stay relative, and builds the
// expected text from the row helpers below. The weights are the same throughout, so this tail fits
// each readable w64 image, and rows differ by path, layout or problem alone.
constexpr char kLtTail[] = ",LT,Yes,Possible,0.953,0.500,w64,,tiny-1,Yes,0.047\n";

// The caller supplies the comma between Folder and Filename and any CSV quoting, so an image
// directly in the walked folder starts with a comma, as in ",a.bmp". Only the layout is swapped
// inside the tail: "h64" gives "0.500,h64,,tiny-1".
std::string ltRow(const std::string& folder_and_name, std::string_view layout = "w64") {
  std::string tail = kLtTail;
  if (layout != "w64") tail.replace(tail.find("w64"), 3, layout);
  return folder_and_name + tail;
}

// Seven commas leave the six fields from verdict to layout empty and put the problem where a
// readable row has an empty field. With tiny-1 and two more empty fields, both kinds of row come
// to twelve columns.
std::string problemRow(const std::string& folder_and_name, const std::string& problem) {
  return folder_and_name + ",,,,,,," + problem + ",tiny-1,,\n";
}

// The key is padded to 15 characters and one space follows, so "LT" stands 14 blanks before its
// count. A key longer than 15 would push the count to the right, not be cut.
std::string summaryLine(const std::string& key, int count) {
  char line[64];
  std::snprintf(line, sizeof line, "  %-15s %d\n", key.c_str(), count);
  return line;
}

// Output biases that make every image "LT".
std::string ltWeights() { return TinyWeights({3, 0, -3}); }

TEST(TreeTest, NestedFoldersAndNames) {
  // Windows allows no double quote in a name, and its names are UTF-16, so
  // those two cases are for Linux alone.
  const bool every_name = !OnWindows();
  TempDir dir;
  dir.WriteFile("w", ltWeights());
  // "f.bmp" is a folder here: it must be entered, not read as an image. "._e" is entered too,
  // although a file whose name starts with "._" is passed over.
  std::vector<std::string> names = {"d/ lead.bmp",   "d/A.BMP",          "d/sub.bmp",
                                    "d/sub/deeper/x.bmp", "d/sub/y.bmp", "d/f.bmp/z.bmp",
                                    "d/\xC2\xA0nbsp.bmp", "d/._e/k.bmp"};
  if (every_name) names.insert(names.end(), {"d/q\"uote.bmp", "d/\xFFodd.bmp"});
  for (const auto& name : names) dir.WriteFile(name, Image());
  dir.WriteFile("d/a,b.bmp", Image("h64"));
  dir.WriteFile("d/empty.bmp", "");
  dir.WriteFile("d/junk.bmp", "not a bitmap");
  // These three must leave no trace in the count or the table: a "._" prefix, an extension that is
  // not last, and a name that lacks the dot.
  dir.WriteFile("d/._skipped.bmp", "x");
  dir.WriteFile("d/notes.bmp.txt", "x");
  dir.WriteFile("d/bmp", "x");

  // Eight names from the list and "a,b.bmp" make 9, and the two Linux names make 11. The two
  // unreadable files count towards the progress total, so it is 13 or 11, but not towards LT.
  const int images = every_name ? 11 : 9;
  const std::string total = std::to_string(images + 2);
  const auto result = Roost({"-weights", "w", "d"}, {.cwd = dir.path()});
  // Two unreadable files are enough for status 1, even though the table is written in full.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, StartLine(images + 2, "d") + "\r" + total + "/" + total + "\n" +
                            summaryLine("LT", images) + summaryLine("not read", 2) + "wrote " +
                            Native("d/roost_v2_results.csv") + "\n" +
                            "roost: 2 files could not be read as EX7 bat bmps; see the Problem "
                            "column\n");
  // Rows follow the bytes of the whole relative path: space, then ".", upper case, lower case, and
  // bytes above 0x7F last. "sub.bmp" precedes what is in "sub/" because "." (0x2E) is below "/"
  // (0x2F); sorting by entry name would put the folder first. Quotes appear for a comma, a double
  // quote, or a leading space, the non-breaking one included, while the lone 0xFF byte passes
  // through unquoted and unchanged.
  EXPECT_EQ(ReadWholeFile(dir.Path("d/roost_v2_results.csv")),
            std::string(kHeader) + ltRow(",\" lead.bmp\"") + ltRow("._e,k.bmp") +
                ltRow(",A.BMP") + ltRow(",\"a,b.bmp\"", "h64") +
                problemRow(",empty.bmp", "not an EX7 bat bmp: no BM header (0 bytes)") +
                ltRow("f.bmp,z.bmp") +
                problemRow(",junk.bmp", "not an EX7 bat bmp: no BM header (12 bytes)") +
                (every_name ? ltRow(",\"q\"\"uote.bmp\"") : "") + ltRow(",sub.bmp") +
                ltRow(Native("sub/deeper") + ",x.bmp") + ltRow("sub,y.bmp") +
                ltRow(",\"\xC2\xA0nbsp.bmp\"") + (every_name ? ltRow(",\xFFodd.bmp") : ""));
}

// Upper-case keys sort before lower-case ones.
TEST(TreeTest, SummaryOrder) {
  TempDir dir;
  dir.WriteFile("w", ltWeights());
  dir.WriteFile("d/a.bmp", Image());
  // The right first two letters are not enough: a file of two bytes is still reported as having no
  // header.
  dir.WriteFile("d/b.bmp", "BM");
  const auto result = Roost({"-weights", "w", "d"}, {.cwd = dir.path()});
  EXPECT_EQ(result.status, 1);
  // The summary is spelled out here instead of using summaryLine, so the column padding is checked
  // independently of that helper.
  EXPECT_EQ(result.err, StartLine(2, "d") +
                            "\r2/2\n"
                            "  LT              1\n"
                            "  not read        1\n"
                            "wrote " + Native("d/roost_v2_results.csv") + "\n" +
                            "roost: 1 files could not be read as EX7 bat bmps; see the Problem "
                            "column\n");
  EXPECT_EQ(ReadWholeFile(dir.Path("d/roost_v2_results.csv")),
            std::string(kHeader) + ltRow(",a.bmp") +
                problemRow(",b.bmp", "not an EX7 bat bmp: no BM header (2 bytes)"));
}

// Links are listed under their own names and never entered.
TEST(TreeTest, LinksInTheTree) {
  SKIP_UNDER_WINE("symbolic links");
  TempDir dir;
  dir.WriteFile("w", ltWeights());
  dir.WriteFile("d/a.bmp", Image());
  dir.WriteFile("elsewhere/inside.bmp", Image());
  // Link targets resolve from the folder that holds the link, hence "../elsewhere" and the bare
  // "a.bmp" below.
  ASSERT_EQ(symlink("../elsewhere", dir.Path("d/g.bmp").c_str()), 0);
  ASSERT_EQ(symlink("nothing", dir.Path("d/h.bmp").c_str()), 0);
  // Without a .bmp name this link is neither listed nor followed, so the total is 4 and inside.bmp
  // appears in no row.
  ASSERT_EQ(symlink("../elsewhere", dir.Path("d/link").c_str()), 0);
  ASSERT_EQ(symlink("a.bmp", dir.Path("d/i.bmp").c_str()), 0);

  const auto result = Roost({"-weights", "w", "d"}, {.cwd = dir.path()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, StartLine(4, "d") + "\r4/4\n" + summaryLine("LT", 2) +
                            summaryLine("not read", 2) +
                            "wrote " + Native("d/roost_v2_results.csv") + "\n" +
                            "roost: 2 files could not be read as EX7 bat bmps; see the Problem "
                            "column\n");
  // A link is opened through to its target: i.bmp gets a normal row, while the folder behind g.bmp
  // and the missing target of h.bmp become problems of their own rows and do not stop the run.
  EXPECT_EQ(ReadWholeFile(dir.Path("d/roost_v2_results.csv")),
            std::string(kHeader) + ltRow(",a.bmp") +
                problemRow(",g.bmp", "read d/g.bmp: is a directory") +
                problemRow(",h.bmp", "open d/h.bmp: no such file or directory") +
                ltRow(",i.bmp"));
}

// A folder argument that is a link: only itself without a trailing slash,
// walked with one.
TEST(TreeTest, LinkAsFolder) {
  SKIP_UNDER_WINE("symbolic links");
  TempDir dir;
  dir.WriteFile("w", ltWeights());
  dir.WriteFile("d/a.bmp", Image());
  ASSERT_EQ(symlink("d", dir.Path("link").c_str()), 0);

  auto result = Roost({"-weights", "w", "link"}, {.cwd = dir.path()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "roost: no .bmp files under link\n");
  // Has to be checked before the second run, which writes its table into d through the link.
  EXPECT_FALSE(Exists(dir.Path("d/roost_v2_results.csv")));

  result = Roost({"-weights", "w", "link/"}, {.cwd = dir.path()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, StartLine(1, "link/") + "\r1/1\n" + summaryLine("LT", 1) +
                            "wrote " + Native("link/roost_v2_results.csv") + "\n");
  EXPECT_EQ(ReadWholeFile(dir.Path("d/roost_v2_results.csv")),
            std::string(kHeader) + ltRow(",a.bmp"));
}

TEST(TreeTest, OnlyUnreadableImagesStillWriteTheTable) {
  TempDir dir;
  dir.WriteFile("w", ltWeights());
  // Even with no verdict to give, the run writes its table and a summary holding just "not read".
  dir.WriteFile("d/x/a.bmp", "BMP");
  const auto result = Roost({"-weights", "w", "d"}, {.cwd = dir.path()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, StartLine(1, "d") + "\r1/1\n" + summaryLine("not read", 1) +
                            "wrote " + Native("d/roost_v2_results.csv") + "\n" +
                            "roost: 1 files could not be read as EX7 bat bmps; see the Problem "
                            "column\n");
  EXPECT_EQ(ReadWholeFile(dir.Path("d/roost_v2_results.csv")),
            std::string(kHeader) +
                problemRow("x,a.bmp", "not an EX7 bat bmp: no BM header (3 bytes)"));
}

// Runs that end before or while the table is written: no summary, and no
// results file where the run stopped before it.
TEST(TreeTest, StoppedRuns) {
  // The expected err is the whole of standard error. The first two cases end before the start
  // line; the others finish reading, as "1/1" shows, and fail when the output is opened or, for
  // /dev/full, written.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"no images", {"-weights", "w", "empty"}, "roost: no .bmp files under empty\n"},
      {"no images with slash", {"-weights", "w", "empty/"}, "roost: no .bmp files under empty/\n"},
      {"results in a missing folder", {"-weights", "w", "-o", "missing/r.csv", "d"},
       StartLine(1, "d") + "\r1/1\nroost: open missing/r.csv: " +
           Sys("no such file or directory", "path not found") + "\n"},
      {"results path is a folder", {"-weights", "w", "-o", "empty", "d"},
       StartLine(1, "d") + "\r1/1\nroost: open empty: " + Sys("is a directory", "access denied") + "\n"},
      {"full device", {"-weights", "w", "-o", "/dev/full", "d"},
       StartLine(1, "d") + "\r1/1\nroost: write /dev/full: " +
           Sys("no space left on device", "disk full") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("w", ltWeights());
    dir.WriteFile("d/a.bmp", Image());
    // Neither file in this tree ends in .bmp, so the folder has content and still no images.
    dir.WriteFile("empty/notes.txt", "x");
    dir.WriteFile("empty/sub/a.bmp.txt", "x");
    const auto result = Roost(c.args, {.cwd = dir.path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    // Checked for the -o cases as well: a failed output path must not fall back to the default
    // one.
    EXPECT_FALSE(Exists(dir.Path("d/roost_v2_results.csv")));
    EXPECT_FALSE(Exists(dir.Path("empty/roost_v2_results.csv")));
  }
}

}  // namespace
}  // namespace e2e
