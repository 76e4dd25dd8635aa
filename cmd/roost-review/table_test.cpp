/*
 * Checks reading a results table from CSV text and counting its lines per group. Most tests hand a
 * small table to ParseTable and look at single fields by column; the refusals compare the full
 * error message. The count test builds its Table by hand, so it does not depend on the parser.
 */
#include "cmd/roost-review/table.h"

#include "gtest/gtest.h"

namespace review {
namespace {

constexpr char kHead[] = "Folder,Filename,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat\n";

TEST(ParseTable, ReadsRoostsLinesWithAndWithoutByteOrderMark) {
  const std::string body = std::string(kHead) +
                           ",a.bmp,LT,Yes,No,0.912,0.010,w64,,tiny-1,Yes,0.950\n"
                           "sub/deeper,b.bmp,,,,,,,not an EX7 bat bmp: no BM header (3 bytes),tiny-1,,\n";
  // The mark must not become part of the first header name, or "Folder" would not be found.
  for (const std::string& text : {body, "\xEF\xBB\xBF" + body}) {
    auto table = ParseTable(text);
    ASSERT_TRUE(table) << table.error().message;
    ASSERT_EQ(table->lines.size(), 2u);
    EXPECT_EQ(table->lines[0][kFilename], "a.bmp");
    EXPECT_EQ(table->lines[0][kFolder], "");
    EXPECT_EQ(table->lines[0][kPBat], "0.950");
    EXPECT_EQ(table->lines[1][kFolder], "sub/deeper");
    EXPECT_EQ(table->lines[1][kProblem], "not an EX7 bat bmp: no BM header (3 bytes)");
  }
}

TEST(ParseTable, KeepsQuotedCommasQuotesAndLineEnds) {
  // Within quotes a doubled quote stands for one, and a comma or line end is plain text, so this
  // is still one record. The space before v must survive.
  auto table = ParseTable(std::string(kHead) +
                          ",\"a,\"\"b\"\"\nc.bmp\",Bat,No,No,0.1,0.2,h64,,\" v\",Yes,0.9\n");
  ASSERT_TRUE(table) << table.error().message;
  ASSERT_EQ(table->lines.size(), 1u);
  EXPECT_EQ(table->lines[0][kFilename], "a,\"b\"\nc.bmp");
  EXPECT_EQ(table->lines[0][kModel], " v");
}

TEST(ParseTable, FindsMovedColumnsByName) {
  // Folder and Filename have changed places and Extra shifts the rest by one, so reading by
  // position would give wrong fields. The lines end in CR LF here.
  auto table = ParseTable(
      "Filename,Folder,Extra,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat\r\n"
      "a.bmp,f,x,ST,No,Yes,0.1,0.9,w64,,m,Yes,0.9\r\n");
  ASSERT_TRUE(table) << table.error().message;
  ASSERT_EQ(table->lines.size(), 1u);
  EXPECT_EQ(table->lines[0][kFolder], "f");
  EXPECT_EQ(table->lines[0][kFilename], "a.bmp");
  EXPECT_EQ(table->lines[0][kCategory], "ST");
}

TEST(ParseTable, SkipsBlankRecords) {
  // Blank records stand before the header, between it and the line, and at the end.
  auto table = ParseTable(std::string("\n") + kHead + "\n,a.bmp,LT,Yes,No,1,0,w64,,m,Yes,1\n\n");
  ASSERT_TRUE(table) << table.error().message;
  EXPECT_EQ(table->lines.size(), 1u);
}

TEST(ParseTable, RefusesOtherTables) {
  EXPECT_EQ(ParseTable("").error().message, "no header record");
  // Columns are looked up in kHeader's order, so LT is the first one missed.
  EXPECT_EQ(ParseTable("Folder,Filename,Category\n").error().message,
            "no \"LT\" column; is this roost's results table?");
  // The header is record 1, so the short line is reported as record 2.
  EXPECT_EQ(ParseTable(std::string(kHead) + ",a.bmp,LT\n").error().message,
            "record 2 has 3 fields, want 12");
  // The CSV reader's own message is passed on unchanged.
  EXPECT_EQ(ParseTable(std::string(kHead) + "\"open").error().message,
            "csv: record 2: quoted field has no closing quote");
}

TEST(CountGroups, CountsLikeRoostsSummary) {
  Table table;
  // The other fields stay empty, as grouping looks only at these two.
  auto line = [](std::string category, std::string problem) {
    Line l;
    l[kCategory] = std::move(category);
    l[kProblem] = std::move(problem);
    return l;
  };
  // The fourth line has a problem and no category, so it must count as "not read" and not under an
  // empty name.
  table.lines = {line("LT", ""), line("Non-bat", ""), line("LT", ""), line("", "bad"),
                 line("Possible LT+ST", "")};
  const std::map<std::string, int> want = {
      {"LT", 2}, {"Non-bat", 1}, {"Possible LT+ST", 1}, {"not read", 1}};
  EXPECT_EQ(CountGroups(table), want);
  EXPECT_EQ(GroupOf(table.lines[3]), "not read");
}

}  // namespace
}  // namespace review
