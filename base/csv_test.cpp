/*
 * Checks the quoting rule, the apostrophe put before formula-like cells, and the exact bytes
 * CsvWriter leaves in a file. The first two are tables of inputs and expected results. The last
 * writes records through a very small BufferedWriter, flushes, closes the file and compares its
 * whole contents.
 */
#include "base/csv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/buffered_writer.h"
#include "base/fs.h"
#include "tests/support/temp_dir.h"

namespace base {
namespace {

TEST(CsvTest, FieldNeedsQuotes) {
  // The rows with leading white space go beyond ASCII, so the first character has to be decoded
  // from UTF-8; white space at the end or in the middle does not count.
  const struct {
    std::string field;
    bool want;
  } cases[] = {
      {"", false},
      {"plain.bmp", false},
      {"a,b", true},
      {"say \"hi\"", true},
      {"cr\r", true},
      {"lf\n", true},
      {" lead", true},
      {"\tlead", true},
      {"\vlead", true},
      {"\flead", true},
      {"\xc2\x85lead", true},       // U+0085
      {"\xc2\xa0lead", true},       // U+00A0
      {"\xe3\x80\x80lead", true},   // U+3000
      {"\xe2\x80\xa8lead", true},   // U+2028
      {"\xe2\x80\x8blead", false},  // U+200B is no white space
      {"\xc2", false},              // cut-off first character
      {"\x85lead", false},          // stray continuation byte
      {"trail ", false},
      {"mid dle", false},
      {"\\.", true},
      {"\\.x", false},
      {"x\\.", false},
      {"\\", false},
      {"caf\xc3\xa9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FieldNeedsQuotes(c.field), c.want) << c.field;
}

TEST(CsvTest, NeutraliseFormula) {
  // Only the first byte decides, so " =x" stays as it is. "'=already" stays too, which means a
  // second pass adds no further apostrophe.
  const struct {
    std::string cell, want;
  } cases[] = {
      {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
      {"+1", "'+1"},
      {"-night", "'-night"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "'\rx"},
      {"", ""},
      {"night 1", "night 1"},
      {"a=b", "a=b"},
      {"'=already", "'=already"},
      {" =x", " =x"},
      {"\nx", "\nx"},
  };
  for (const auto& c : cases) EXPECT_EQ(NeutraliseFormula(c.cell), c.want) << c.cell;
}

// Opened in binary mode so that CR and LF arrive as written on platforms that translate line ends.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CsvTest, WritesRecordsToFile) {
  testing_support::TempDir dir;
  std::string path = dir.Path("out.csv");
  auto file = OutputFile::Create(path);
  ASSERT_TRUE(file.has_value()) << file.error().message;
  {
    // The first record is 18 bytes and bypasses the empty buffer; the second, 12 bytes, waits; the
    // third, 20 bytes, is split into 4 and 16.
    BufferedWriter buffered(&*file, 16);  // small, so records cross buffer ends
    CsvWriter csv(&buffered);
    csv.Write({"Folder", "Filename", "p"});
    csv.Write({"", "a,b.bmp", ""});
    csv.Write({" x", "q\"uote", "\\."});
    csv.Write({"multi\r\nline", "sub\\deeper", "0.062"});
    // Two quote characters become six: each is doubled and a pair goes around them.
    std::vector<std::string_view> one = {"\"\""};
    csv.Write(one);
    // No fields at all still gives a record end, the blank last line below.
    csv.Write({});
    // BufferedWriter has no destructor that flushes, so held bytes would be lost at the end of
    // this block without this call.
    auto flushed = csv.Flush();
    ASSERT_TRUE(flushed.has_value()) << flushed.error().message;
  }
  auto closed = file->Close();
  ASSERT_TRUE(closed.has_value()) << closed.error().message;
  EXPECT_EQ(Slurp(path),
            "Folder,Filename,p\n"
            ",\"a,b.bmp\",\n"
            "\" x\",\"q\"\"uote\",\"\\.\"\n"
            "\"multi\r\nline\",sub\\deeper,0.062\n"
            "\"\"\"\"\"\"\n"
            "\n");
}

}  // namespace
}  // namespace base
