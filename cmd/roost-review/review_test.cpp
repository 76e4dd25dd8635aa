// roost-review as a user runs it.
#include "cmd/roost-review/review.h"

#include "base/path.h"
#include "gtest/gtest.h"
#include "tests/support/results_table.h"
#include "tests/support/bmp_file.h"
#include "tests/support/process.h"
#include "tests/support/system_error.h"

namespace review {
namespace {

using testing_support::Classified;
using testing_support::Line;
using testing_support::NotRead;
using testing_support::ReadWholeFile;
using testing_support::TempDir;

// Compared whole with standard error, so any change to the program's usage text must be made here
// too.
constexpr char kUsage[] =
    "usage: roost-review [-o page.html] [-images FOLDER] [-weights FILE] [-compare OLD.csv] <results.csv>\n"
    "       roost-review -summary summary.csv <results.csv>\n";

// Four rows: two LT, one Non-bat and one that was not read, which are the counts the printed
// summary must show. The tests that use them write no image files, so the three classified rows
// end up as images not found.
std::vector<Line> lines() {
  return {Classified("", "a.bmp", "LT", "Yes", "No", "0.912", "0.010", "w64", "Yes", "0.950"),
          Classified("sub", "b.bmp", "Non-bat", "No", "No", "0.001", "0.002", "h64", "No", "0.003"),
          NotRead("sub", "c.bmp", "not an EX7 bat bmp: no BM header (3 bytes)"),
          Classified("", "d.bmp", "LT", "Yes", "Possible", "0.990", "0.400", "w64", "Yes", "0.990")};
}

TEST(RoostReview, WritesThePageBesideTheTableAndPrintsTheSummary) {
  TempDir dir;
  const std::string table = dir.Path("run/roost_v2_results.csv");
  dir.MakeDir("run");
  ASSERT_NE(testing_support::WriteTable(table, lines()), "");
  auto result = testing_support::Run({ROOST_REVIEW_BINARY, table});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  const std::string page = dir.Path("run/roost_review.html");
  // The whole of standard error is compared, so an extra line fails too. The count is 3 of 3 and
  // not 3 of 4 because a row with a problem noted in the table is left out of both numbers. The
  // folder named is the table's own, the default when -images is not given.
  EXPECT_EQ(result.err,
            "  LT              2\n"
            "  Non-bat         1\n"
            "  not read        1\n"
            "3 of 3 images not found or unreadable below " + dir.Path("run") +
            "; if they are elsewhere, give their folder (the one roost was run on) with "
            "-images FOLDER\n"
            "wrote " + page + "\n"
            "wrote " + dir.Path("run/roost_summary.csv") + "\n");
  // Page and images start from the same folder here, so the path carries no prefix.
  const std::string html = ReadWholeFile(page);
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(html.find("\"sub/b.bmp\""), std::string::npos);
}

TEST(RoostReview, PageElsewhereReachesTheImagesByARelativePath) {
  TempDir dir;
  dir.MakeDir("run");
  dir.MakeDir("pages");
  const std::string table = dir.Path("run/results.csv");
  ASSERT_NE(testing_support::WriteTable(table, lines()), "");
  // The images are still taken to lie beside the table, not beside the page, so each path has to
  // climb out of pages and go down into run.
  const std::string page = dir.Path("pages/p.html");
  auto result = testing_support::Run({ROOST_REVIEW_BINARY, "-o", page, table});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string html = ReadWholeFile(page);
  EXPECT_NE(html.find("\"../run/sub/b.bmp\""), std::string::npos);
  EXPECT_NE(html.find("\"../run/a.bmp\""), std::string::npos);
}

// Status 2 stands for a command line that cannot be used, 1 for a run that failed, and 0 for help
// that was asked for. Usage is printed on standard error in the help case as well.
TEST(RoostReview, Refusals) {
  auto none = testing_support::Run({ROOST_REVIEW_BINARY});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, kUsage);
  auto help = testing_support::Run({ROOST_REVIEW_BINARY, "-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, kUsage);
  auto flag = testing_support::Run({ROOST_REVIEW_BINARY, "-x", "t.csv"});
  EXPECT_EQ(flag.status, 2);
  EXPECT_EQ(flag.err, std::string("flag provided but not defined: -x\n") + kUsage);

  TempDir dir;
  auto missing = testing_support::Run({ROOST_REVIEW_BINARY, dir.Path("none.csv")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "roost-review: open " + dir.Path("none.csv") + ": " + testing_support::FileNotFound() + "\n");

  // This header lacks the result columns. Review tries the reviewed layout first and then the
  // plain one, and the message that reaches the user is that of the second attempt. Parsing comes
  // before any output is created, so no page may appear beside the table.
  const std::string other = dir.WriteFile("other.csv", "Folder,Filename,Category\n,a.bmp,LT\n");
  auto wrong = testing_support::Run({ROOST_REVIEW_BINARY, other});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err, "roost-review: " + other + ": no \"LT\" column\n");
  EXPECT_EQ(ReadWholeFile(dir.Path("roost_review.html")), "");

  const std::string table = dir.Path("t.csv");
  ASSERT_NE(testing_support::WriteTable(table, lines()), "");
  // The folder of cleaned images is opened before the page is written, so a missing parent folder
  // is reported as a failed mkdir of t_review and not as a failure to create p.html.
  auto unwritable = testing_support::Run({ROOST_REVIEW_BINARY, "-o", dir.Path("no/such/p.html"), table});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.err, "roost-review: mkdir " + base::Clean(dir.Path("no/such/t_review")) +
                               ": " + testing_support::PathNotFound() + "\n")
      << unwritable.err;
}

// A fixed pattern that varies along both axes and wraps to stay within a byte: step 29, bin 10
// gives 261 + 40 = 301, stored as 45.
uint8_t ramp(int64_t step, int bin) { return static_cast<uint8_t>((step * 9 + bin * 4) % 256); }

// A table written with roost -o elsewhere names its images relative to the
// folder roost was given: roost-review says where it looked and how to
// point at them, and with -images finds every one, its probabilities those
// of the table.
TEST(RoostReview, ImagesOfATableWrittenElsewhere) {
  TempDir dir;
  // The two lengths, 30 and 40 steps, differ so that each can be recognised in its own row of the
  // page. The space in the second name makes the page encode it as %20.
  dir.WriteFile("night/a.bmp", testing_support::MakeEx7(30, "w64", ramp));
  dir.WriteFile("night/sub/b c.bmp", testing_support::MakeEx7(40, "h64", ramp));
  dir.MakeDir("tables");
  const std::string table = dir.Path("tables/t.csv");
  auto roost = testing_support::Run({ROOST_BINARY, "-o", table, dir.Path("night")});
  ASSERT_EQ(roost.status, 0) << roost.err;

  // Without -images the search starts from tables, where there are no bitmaps. Missing images are
  // only counted and reported, so the status stays 0.
  auto lost = testing_support::Run({ROOST_REVIEW_BINARY, table});
  EXPECT_EQ(lost.status, 0) << lost.err;
  EXPECT_NE(lost.err.find("2 of 2 images not found or unreadable below " + dir.Path("tables") +
                          "; if they are elsewhere, give their folder (the one roost was run on) "
                          "with -images FOLDER\n"),
            std::string::npos)
      << lost.err;

  auto found = testing_support::Run({ROOST_REVIEW_BINARY, "-images", dir.Path("night"), table});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.err.find("not found"), std::string::npos) << found.err;
  // Both programs run with their default weights on the same files, so the probabilities must
  // agree once they are formatted to three decimals.
  EXPECT_EQ(found.err.find("another model"), std::string::npos) << found.err;
  const std::string html = ReadWholeFile(dir.Path("tables/roost_review.html"));
  // Named by the page and the run: "<8 hex digits>-1-" on the first run.
  const std::string before_tag = "\"../night/a.bmp\",\"t_review/";
  const size_t at = html.find(before_tag);
  ASSERT_NE(at, std::string::npos);
  // Eleven characters are the eight hex digits and the "-1-" after them. The tag is read from the
  // page because the digits are not known beforehand. The run above without -images saved no PNG,
  // and this one is still numbered 1.
  const std::string tag = html.substr(at + before_tag.size(), 11);
  EXPECT_EQ(tag.substr(8), "-1-");
  // File numbers start at 1, so the table's first row has 000001.png. The 30 is the step count the
  // bitmap was made with.
  EXPECT_NE(html.find("\"../night/a.bmp\",\"t_review/" + tag + "000001.png\",\"\",30,"), std::string::npos);
  EXPECT_NE(html.find("\"../night/sub/b%20c.bmp\",\"t_review/" + tag + "000002.png\",\"\",40,"),
            std::string::npos);
  // Reads the file under the name the page gives, so the link and the folder's contents are
  // checked against each other.
  EXPECT_TRUE(ReadWholeFile(dir.Path("tables/t_review/" + tag + "000002.png")).starts_with("\x89PNG"));

  // A folder given by hand must exist, or the run fails; this is stricter than the default folder,
  // where images not found are merely counted.
  auto not_a_folder = testing_support::Run({ROOST_REVIEW_BINARY, "-images", dir.Path("nowhere"), table});
  EXPECT_EQ(not_a_folder.status, 1);
  EXPECT_EQ(not_a_folder.err, "roost-review: -images " + dir.Path("nowhere") + " is not a folder\n");
}

// Weights other than the table's: the page and the summary say so.
TEST(RoostReview, SaysWhenTheTableWasMadeWithAnotherModel) {
  TempDir dir;
  dir.WriteFile("night/a.bmp", testing_support::MakeEx7(30, "w64", ramp));
  auto roost = testing_support::Run({ROOST_BINARY, dir.Path("night")});
  ASSERT_EQ(roost.status, 0) << roost.err;
  const std::string table = dir.Path("night/roost_v2_results.csv");
  std::string text = ReadWholeFile(table);
  const size_t at = text.find(",w64,");
  ASSERT_NE(at, std::string::npos);
  // The offset counts back from the comma before w64: 5 + 1 + 5 characters, which is two values
  // such as 0.010 with a comma between them, and the first of the two is overwritten. It holds
  // only while probabilities are printed with three decimals. The new value is also five
  // characters long.
  text.replace(at - 11, 5, "0.123");  // p_ST of the only line
  dir.WriteFile("night/roost_v2_results.csv", text);
  // No -weights is given, so the model is the one roost used, and the edited value alone causes
  // the mismatch.
  auto review = testing_support::Run({ROOST_REVIEW_BINARY, table});
  EXPECT_EQ(review.status, 0) << review.err;
  EXPECT_NE(review.err.find("1 of 1 images give other probabilities with model "), std::string::npos)
      << review.err;
  EXPECT_NE(ReadWholeFile(dir.Path("night/roost_review.html")).find(",0]"), std::string::npos);
}

// Only the last dot of the file name counts, and a dot in first place does not start an extension,
// so .hidden keeps its whole name.
TEST(CleanedFolderName, FromTheTablesName) {
  EXPECT_EQ(CleanedFolderName("a/b/roost_v2_results.csv"), "roost_v2_results_review");
  EXPECT_EQ(CleanedFolderName("t"), "t_review");
  EXPECT_EQ(CleanedFolderName(".hidden"), ".hidden_review");
}

TEST(DefaultPagePath, BesideTheTable) {
  // A bare file name has no folder part, so the page path is relative too.
  EXPECT_EQ(DefaultPagePath("results.csv"), "roost_review.html");
  EXPECT_EQ(DefaultPagePath("a/b/results.csv"), "a/b/roost_review.html");
}

}  // namespace
}  // namespace review
