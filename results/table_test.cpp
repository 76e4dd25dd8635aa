/*
 * Checks Table::Parse, Add and the file readers on small tables written out in the tests. Most
 * parse tests go through results(), which asks for all of kColumnNames, and read single fields
 * back by column constant; linesOf copies out a whole table where every field matters. The file
 * tests write into a temporary directory and compare error messages with the path included.
 */
#include "results/table.h"

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "gtest/gtest.h"
#include "results/columns.h"
#include "tests/support/temp_dir.h"

namespace results {
namespace {

// Ends in a line end, so text appended to it starts at record 2, which the record numbers expected
// in Refusals count on.
constexpr char kHead[] = "Folder,Filename,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat\n";

// The fields of every line, for comparing whole tables.
std::vector<std::vector<std::string>> linesOf(const Table& table) {
  std::vector<std::vector<std::string>> out(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    // Field returns a view into the table; emplace_back makes a string of its own from it, so the
    // result does not depend on the table's lifetime.
    for (size_t c = 0; c < table.columns(); ++c) out[i].emplace_back(table.Field(i, c));
  }
  return out;
}

base::Result<Table> results(std::string_view text) { return Table::Parse(text, kColumnNames); }

TEST(TableTest, ReadsRoostsLinesWithAndWithoutByteOrderMark) {
  const std::string body = std::string(kHead) +
                           ",a.bmp,LT,Yes,No,0.912,0.010,w64,,tiny-1,Yes,0.950\n"
                           "sub/deeper,b.bmp,,,,,,,not an EX7 bat bmp: no BM header (3 bytes),tiny-1,,\n";
  // The three bytes are the UTF-8 byte-order mark. Left in the text, they would become part of the
  // first header name, and "Folder" would not be found.
  for (const std::string& text : {body, "\xEF\xBB\xBF" + body}) {
    auto table = results(text);
    ASSERT_TRUE(table) << table.error().message;
    ASSERT_EQ(table->size(), 2u);
    ASSERT_EQ(table->columns(), kColumnCount);
    EXPECT_EQ(table->Field(0, kFilename), "a.bmp");
    EXPECT_EQ(table->Field(0, kFolder), "");
    EXPECT_EQ(table->Field(0, kPBat), "0.950");
    EXPECT_EQ(table->Field(1, kFolder), "sub/deeper");
    EXPECT_EQ(table->Field(1, kProblem), "not an EX7 bat bmp: no BM header (3 bytes)");
    EXPECT_EQ(table->Field(1, kPBat), "");
  }
}

TEST(TableTest, KeepsQuotedCommasQuotesAndLineEnds) {
  // Inside quotes a doubled quote stands for one, and a comma or line end is part of the field, so
  // these four physical lines hold only two records.
  auto table = results(std::string(kHead) +
                       ",\"a,\"\"b\"\"\nc.bmp\",Bat,No,No,0.1,0.2,h64,,\" v\",Yes,0.9\n"
                       "\"x\r\ny\",\"\",LT,Yes,No,1,0,w64,,\"\\.\",Yes,1\r\n");
  ASSERT_TRUE(table) << table.error().message;
  ASSERT_EQ(table->size(), 2u);
  EXPECT_EQ(table->Field(0, kFilename), "a,\"b\"\nc.bmp");
  // White space is trimmed from header names only; a field keeps its leading space.
  EXPECT_EQ(table->Field(0, kModel), " v");
  EXPECT_EQ(table->Field(1, kFolder), "x\r\ny");
  EXPECT_EQ(table->Field(1, kFilename), "");
  // A backslash is an ordinary character, neither an escape nor an end mark.
  EXPECT_EQ(table->Field(1, kModel), "\\.");
}

// Columns are found by name wherever a spreadsheet put them; a labels file
// has only some of them, and a name may have white space around it.
TEST(TableTest, FindsColumnsByName) {
  // Folder and Filename have changed places, and Extra pushes Category from position 2 to 3.
  auto moved = results(
      "Filename,Folder,Extra,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat\r\n"
      "a.bmp,f,x,ST,No,Yes,0.1,0.9,w64,,m,Yes,0.9\r\n");
  ASSERT_TRUE(moved) << moved.error().message;
  ASSERT_EQ(moved->size(), 1u);
  EXPECT_EQ(moved->Field(0, kFolder), "f");
  EXPECT_EQ(moved->Field(0, kFilename), "a.bmp");
  EXPECT_EQ(moved->Field(0, kCategory), "ST");

  constexpr std::string_view kLabels[] = {"Folder", "Filename", "Category", "SNR"};
  // Category stands at positions 1 and 4 and the first one counts, so the line gives "Non-bat" and
  // not "LT". The result follows the order of kLabels, not that of the file.
  auto labels = Table::Parse(" SNR ,Category,Filename,Folder,Category\n3.5,Non-bat,\" lead.bmp\",x,LT\n",
                             kLabels);
  ASSERT_TRUE(labels) << labels.error().message;
  EXPECT_EQ(linesOf(*labels),
            (std::vector<std::vector<std::string>>{{"x", " lead.bmp", "Non-bat", "3.5"}}));
}

TEST(TableTest, SkipsBlankRecords) {
  // Blank records stand before the header, between it and the data, and at the end. A record of
  // commas alone counts as blank just as an empty line does.
  auto table = results(std::string("\n,,\n") + kHead + "\n,a.bmp,LT,Yes,No,1,0,w64,,m,Yes,1\n\r\n,,,\n");
  ASSERT_TRUE(table) << table.error().message;
  EXPECT_EQ(table->size(), 1u);
  EXPECT_EQ(table->Field(0, kFilename), "a.bmp");

  // A header without data is a valid table of no lines, not an error.
  auto header_only = results(std::string("\xEF\xBB\xBF") + kHead);
  ASSERT_TRUE(header_only) << header_only.error().message;
  EXPECT_EQ(header_only->size(), 0u);
}

TEST(TableTest, Refusals) {
  // Wanted names are looked up in order, so the first one missing is reported: "LT" when the
  // header stops after Category. Matching is case-sensitive, so "folder" is not "Folder". At least
  // 12 fields are wanted because p_Bat is the twelfth column, and the blank lines in the sixth
  // case move the short record from number 2 to 4.
  const std::pair<std::string, std::string> cases[] = {
      {"", "no header record"},
      {"\xEF\xBB\xBF\n\n", "no header record"},
      {"Folder,Filename,Category\n", "no \"LT\" column"},
      {"folder,Filename,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat\n",
       "no \"Folder\" column"},
      {std::string(kHead) + ",a.bmp,LT\n", "record 2 has 3 fields, want at least 12"},
      {std::string(kHead) + "\n\n,a.bmp,LT\n", "record 4 has 3 fields, want at least 12"},
      {std::string(kHead) + "\"open", "csv: record 2: quoted field has no closing quote"},
  };
  for (const auto& [text, message] : cases) {
    auto got = results(text);
    ASSERT_FALSE(got) << message;
    EXPECT_EQ(got.error().message, message);
  }
}

// Lines built field by field read the same as lines parsed, empty fields
// and a first empty field included.
TEST(TableTest, AddAndRead) {
  Table table(3);
  // The first line starts with an empty field, the second lacks two fields and the third has one
  // too many. The ends stored are 0, 1, 1, then 2, 2, 2, then 3, 5, 8; the "4" is dropped.
  const std::vector<std::string_view> a = {"", "b", ""}, b = {"x"}, c = {"1", "22", "333", "4"};
  ASSERT_TRUE(table.Add(a));
  ASSERT_TRUE(table.Add(b));
  ASSERT_TRUE(table.Add(c));
  EXPECT_EQ(linesOf(table), (std::vector<std::vector<std::string>>{
                                {"", "b", ""}, {"x", "", ""}, {"1", "22", "333"}}));
}

TEST(ReadTableTest, File) {
  testing_support::TempDir dir;
  const std::string path = dir.WriteFile("t.csv", std::string(kHead) + ",a.bmp,LT,Yes,No,1,0,w64,,m,Yes,1\n");
  auto table = ReadTable(path, kColumnNames);
  ASSERT_TRUE(table) << table.error().message;
  EXPECT_EQ(table->Field(0, kCategory), "LT");

  const std::string other = dir.WriteFile("other.csv", "Folder,Filename,Category\n,a.bmp,LT\n");
  // Parse knows no path, so this also checks that ReadTable puts it in front.
  EXPECT_EQ(ReadTable(other, kColumnNames).error().message, other + ": no \"LT\" column");

  auto missing = ReadTable(dir.Path("none.csv"), kColumnNames);
  ASSERT_FALSE(missing);
  // The reason after the path comes from the system and can differ between platforms, so only the
  // start is compared.
  EXPECT_TRUE(missing.error().message.starts_with("open " + dir.Path("none.csv") + ": "))
      << missing.error().message;
}

// What no tool should try to read as a table: UTF-16 text (a spreadsheet's
// "Unicode text"), with or without its byte-order mark, a FIFO that would be
// waited on, and a file past the size limit, which is refused by its size
// before any of it is read.
TEST(ReadTableTest, RefusesWhatIsNoTable) {
  testing_support::TempDir dir;
  // The length is given because the text holds NUL bytes, at which a string made from the bare
  // literal would end. The literal is split after \xFE because a hex escape takes in every hex
  // digit that follows, and F is one.
  const std::string le = dir.WriteFile("le.csv", std::string("\xFF\xFE" "F\0o\0l\0", 8));
  const std::string bare = dir.WriteFile("bare.csv", std::string("F\0o\0l\0", 6));
  for (const std::string& path : {le, bare}) {
    EXPECT_EQ(ReadTable(path, kColumnNames).error().message,
              path + ": UTF-16 text; save the table as CSV UTF-8");
  }
#ifndef _WIN32
  const std::string fifo = dir.Path("f.csv");
  // Nothing ever opens the FIFO for writing, so a plain blocking open for reading would hang the
  // test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(ReadTableText(fifo).error().message, "read " + fifo + ": not a regular file");

  const std::string huge = dir.Path("huge.csv");
  // Stretches an empty file to one byte past the limit without writing any data; on file systems
  // with sparse files this takes almost no disk space.
  ASSERT_EQ(truncate(dir.WriteFile("huge.csv", "").c_str(),
                     static_cast<off_t>(kMaxTableBytes) + 1), 0);
  EXPECT_EQ(ReadTableText(huge).error().message, huge + ": table too large (more than 4 GiB)");
#endif
}

}  // namespace
}  // namespace results
