// roost-review as a user runs it.
#include "cmd/roost-review/review.h"

#include "gtest/gtest.h"
#include "cmd/roost-review/test_table.h"
#include "tests/support/process.h"
#include "tests/support/system_error.h"

namespace review {
namespace {

using review_test::Classified;
using review_test::Line;
using review_test::NotRead;
using testing_support::ReadWholeFile;
using testing_support::TempDir;

constexpr char kUsage[] =
    "usage: roost-review [-o page.html] [-weights FILE] <results.csv>\n"
    "       roost-review -summary summary.csv <results.csv>\n";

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
  ASSERT_NE(review_test::WriteTable(table, lines()), "");
  auto result = testing_support::Run({ROOST_REVIEW_BINARY, table});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  const std::string page = dir.Path("run/roost_review.html");
  EXPECT_EQ(result.err,
            "  LT              2\n"
            "  Non-bat         1\n"
            "  not read        1\n"
            "wrote " + page + "\n"
            "wrote " + dir.Path("run/roost_summary.csv") + "\n");
  const std::string html = ReadWholeFile(page);
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(html.find("\"sub/b.bmp\""), std::string::npos);
}

TEST(RoostReview, PageElsewhereReachesTheImagesByARelativePath) {
  TempDir dir;
  dir.MakeDir("run");
  dir.MakeDir("pages");
  const std::string table = dir.Path("run/results.csv");
  ASSERT_NE(review_test::WriteTable(table, lines()), "");
  const std::string page = dir.Path("pages/p.html");
  auto result = testing_support::Run({ROOST_REVIEW_BINARY, "-o", page, table});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string html = ReadWholeFile(page);
  EXPECT_NE(html.find("\"../run/sub/b.bmp\""), std::string::npos);
  EXPECT_NE(html.find("\"../run/a.bmp\""), std::string::npos);
}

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

  const std::string other = dir.WriteFile("other.csv", "Folder,Filename,Category\n,a.bmp,LT\n");
  auto wrong = testing_support::Run({ROOST_REVIEW_BINARY, other});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err, "roost-review: " + other + ": no \"LT\" column\n");
  EXPECT_EQ(ReadWholeFile(dir.Path("roost_review.html")), "");

  const std::string table = dir.Path("t.csv");
  ASSERT_NE(review_test::WriteTable(table, lines()), "");
  auto unwritable = testing_support::Run({ROOST_REVIEW_BINARY, "-o", dir.Path("no/such/p.html"), table});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_TRUE(unwritable.err.starts_with("roost-review: open " + dir.Path("no/such/p.html")))
      << unwritable.err;
}

TEST(DefaultPagePath, BesideTheTable) {
  EXPECT_EQ(DefaultPagePath("results.csv"), "roost_review.html");
  EXPECT_EQ(DefaultPagePath("a/b/results.csv"), "a/b/roost_review.html");
}

}  // namespace
}  // namespace review
