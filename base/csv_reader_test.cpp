/*
 * Checks CsvReader and ParseCsv on literal texts and on a file made by CsvWriter. Tables of cases
 * pair a text with the records or the error message it must give. One test drives the reader by
 * hand with a single reused record, and the last one sends records through CsvWriter,
 * BufferedWriter and a file and parses the result back.
 */
#include "base/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/buffered_writer.h"
#include "base/csv.h"
#include "base/fs.h"
#include "tests/support/temp_dir.h"

namespace base {
namespace {

using Records = std::vector<CsvRecord>;

// name goes into the failure output, since several texts hold line breaks or raw bytes that are
// hard to tell apart there.
struct Case {
  const char* name;
  std::string text;
  Records want;
};

TEST(ParseCsv, Records) {
  const Case cases[] = {
      {"empty", "", {}},
      {"one bare record", "a,b,c", {{"a", "b", "c"}}},
      {"final LF adds no record", "a,b\n", {{"a", "b"}}},
      {"CRLF ends", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"lone CR ends", "a\rb\r", {{"a"}, {"b"}}},
      {"BOM dropped", "\xEF\xBB\xBFx,y\n", {{"x", "y"}}},
      {"BOM only at the start", "a\n\xEF\xBB\xBF" "b\n", {{"a"}, {"\xEF\xBB\xBF" "b"}}},
      {"empty fields", ",,\n", {{"", "", ""}}},
      {"trailing comma", "a,", {{"a", ""}}},
      {"blank line", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
      {"quoted comma", "\"x,y\",z\n", {{"x,y", "z"}}},
      {"doubled quote", "\"say \"\"hi\"\"\"\n", {{"say \"hi\""}}},
      {"quoted CRLF kept", "\"a\r\nb\",c\r\n", {{"a\r\nb", "c"}}},
      {"quoted empty", "\"\",x", {{"", "x"}}},
      {"quote inside a bare field", "a\"b,c", {{"a\"b", "c"}}},
      {"unicode bytes", "caf\xC3\xA9,\xE2\x80\xA6\n", {{"caf\xC3\xA9", "\xE2\x80\xA6"}}},
  };
  for (const Case& c : cases) {
    auto got = ParseCsv(c.text);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(ParseCsv, Refusals) {
  // The first text fails in record 2 because "a" is already complete; in the second, b follows the
  // closing quote where only a comma, a record end or the end of the text may stand.
  const std::pair<std::string, std::string> cases[] = {
      {"a\n\"open", "csv: record 2: quoted field has no closing quote"},
      {"\"a\"b,c", "csv: record 1: text after a closing quote"},
  };
  for (const auto& [text, message] : cases) {
    auto got = ParseCsv(text);
    ASSERT_FALSE(got.has_value()) << text;
    EXPECT_EQ(got.error().message, message);
  }
}

// One record at a time into the same vector: a short record after a long
// one has only its own fields, and the count follows the records.
TEST(CsvReader, ReusesTheRecord) {
  // The records have 3, 1, 1 and 2 fields, so the reused vector has to shrink and then grow again.
  CsvReader reader("a,b,\"c\n\"\nd\n\n\"e\"\"\",f");
  const Records want = {{"a", "b", "c\n"}, {"d"}, {""}, {"e\"", "f"}};
  CsvRecord record;
  for (const CsvRecord& w : want) {
    auto more = reader.Next(&record);
    ASSERT_TRUE(more.has_value()) << more.error().message;
    ASSERT_TRUE(*more);
    EXPECT_EQ(record, w);
  }
  auto end = reader.Next(&record);
  ASSERT_TRUE(end.has_value());
  EXPECT_FALSE(*end);
  // The call that returned false must not have raised the count.
  EXPECT_EQ(reader.records(), want.size());

  CsvReader broken("x\n\"y");
  ASSERT_TRUE(broken.Next(&record).value());
  EXPECT_EQ(broken.Next(&record).error().message,
            "csv: record 2: quoted field has no closing quote");
}

// Whatever the writer writes, the reader gives back field for field.
TEST(ParseCsv, ReadsBackTheWriter) {
  // Holds fields that the writer quotes for different reasons (comma, quote, line break, leading
  // white space, the exact text \.) next to empty ones, which are written bare.
  const Records records = {
      {"Folder", "Filename", "Category"},
      {"", "a,b.bmp", "LT"},
      {" lead", "q\"uote", "two\nlines"},
      {"cr\rhere", "\\.", ""},
      {"\xC2\xA0nbsp", "plain", "Non-bat"},
  };
  testing_support::TempDir dir;
  const std::string path = dir.Path("t.csv");
  {
    auto file = OutputFile::Create(path);
    ASSERT_TRUE(file.has_value()) << file.error().message;
    BufferedWriter out(&*file);
    CsvWriter csv(&out);
    for (const CsvRecord& r : records) {
      // The views point into the strings of r, which stay alive throughout the call.
      std::vector<std::string_view> fields(r.begin(), r.end());
      csv.Write(fields);
    }
    // Flush comes before Close, since it still has to write the held bytes to the open file.
    ASSERT_TRUE(csv.Flush().has_value());
    ASSERT_TRUE(file->Close().has_value());
  }
  auto got = ParseCsv(testing_support::ReadWholeFile(path));
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(*got, records);
}

}  // namespace
}  // namespace base
