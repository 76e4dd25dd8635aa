#include "cmd/roost-review/page.h"

#include "base/json.h"
#include "base/path.h"
#include "gtest/gtest.h"
#include "cmd/roost-review/test_table.h"

namespace review {
namespace {

using review_test::Classified;
using review_test::NotRead;

size_t count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The JSON text inside the data element.
std::string dataOf(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"roost-data\">";
  const size_t from = page.find(open);
  if (from == std::string::npos) return "";
  const size_t start = from + open.size();
  return page.substr(start, page.find("</script>", start) - start);
}

Table hostile() {
  Table table;
  table.lines = {
      Classified("", "<script>alert(1)</script>.bmp", "LT", "Yes", "No", "0.912", "0.010", "w64",
                 "Yes", "0.950"),
      Classified("sub", "a\"b.bmp", "Non-bat", "No", "No", "0.001", "0.002", "h64", "No", "0.003",
                 "v</script><script>alert(2)</script>"),
      NotRead("sub", "c.bmp", "not an EX7 bat bmp: </script><img src=x onerror=alert(3)>"),
      Classified("", "\xFF\xFEodd.bmp", "LT", "Yes", "No", "0.912", "0.010", "w64", "Yes", "0.950"),
  };
  return table;
}

TEST(RenderPage, IsOneSelfContainedDocument) {
  const std::string page = RenderPage(hostile(), {.table_name = "results.csv"});
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">"));
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
  EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                      "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src file: data: "
                      "blob: 'self'"),
            std::string::npos);
  // The data element and the inline script, and no other script or style.
  EXPECT_EQ(count(page, "<script"), 2u);
  EXPECT_EQ(count(page, "</script"), 2u);
  EXPECT_EQ(count(page, "<style"), 1u);
  EXPECT_EQ(count(page, "</style"), 1u);
  EXPECT_EQ(page.find("http:"), std::string::npos);
  EXPECT_EQ(page.find("https:"), std::string::npos);
  const std::string frame = RenderPage(Table{}, {.table_name = "results.csv"});
  EXPECT_EQ(frame.find(" src="), std::string::npos);  // nothing is loaded but the images
  EXPECT_EQ(frame.find("<link"), std::string::npos);
  for (const char* id : {"id=\"list\"", "id=\"groups\"", "id=\"export\"", "id=\"possible\"",
                         "id=\"sort\"", "id=\"download\""}) {
    EXPECT_NE(page.find(id), std::string::npos) << id;
  }
}

TEST(RenderPage, HostileTextCannotLeaveTheDataElement) {
  const std::string page = RenderPage(hostile(), {.table_name = "a<b>.csv"});
  for (const char* raw : {"<script>alert", "alert(1)</script>", "<img", "a<b>.csv",
                          "\xFF\xFE"}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
  const std::string data = dataOf(page);
  EXPECT_EQ(data.find_first_of("<>&"), std::string::npos);
}

// What the page reads of a line: the twelve fields, the image's URL, then
// what roost-review found: the cleaned image, why it is missing, its steps,
// contrast and evidence marks, and whether the model agrees with the table.
TEST(PageData, HoldsEveryFieldTheImageUrlAndTheFacts) {
  const Table table = hostile();
  PageInfo info{.table_name = "results.csv", .prefix = "../t/", .table_key = "/s/results.csv",
                .fingerprint = "00ff", .images_folder = "/s", .model = "tiny-1", .span = 4,
                .outputs = {"LT", "ST", "Bat"}};
  info.facts.resize(table.lines.size());
  info.facts[0] = {.cleaned_url = "results_review/000001.png", .missing = "", .steps = 40,
                   .floor = 3, .gain = 21.3f, .smooth_floor = 1, .smooth_gain = 40.5f,
                   .marks = {{{5, 2.5f}, {2, 0.125f}}, {}, {{0, 1}}}, .matches_table = false};
  info.facts[1].missing = "open /s/sub/a\"b.bmp: no such file";
  auto value = base::json::Parse(PageData(table, info));
  ASSERT_TRUE(value) << value.error().message;
  std::vector<std::string> keys;
  for (const auto& m : value->members) keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"table", "sep", "key", "fingerprint", "images",
                                            "model", "span", "outputs", "rows", "raw"}));
  EXPECT_EQ(value->members[0].value.text, "results.csv");
  EXPECT_EQ(value->members[1].value.text, std::string(1, base::kSeparator));
  EXPECT_EQ(value->members[2].value.text, "/s/results.csv");
  EXPECT_EQ(value->members[3].value.text, "00ff");
  EXPECT_EQ(value->members[6].value.text, "4");
  EXPECT_EQ(value->members[7].value.items.size(), 3u);
  const auto& rows = value->members[8].value.items;
  ASSERT_EQ(rows.size(), table.lines.size());
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(rows[i].items.size(), 22u);
    for (int c = 0; c < kColumns; ++c) EXPECT_EQ(rows[i].items[c].text, table.lines[i][c]);
  }
  EXPECT_EQ(rows[0].items[12].text, "../t/%3Cscript%3Ealert%281%29%3C%2Fscript%3E.bmp");
  EXPECT_EQ(rows[1].items[12].text, "../t/sub/a%22b.bmp");
  EXPECT_EQ(rows[2].items[12].text, "../t/sub/c.bmp");
  std::vector<std::string> facts;
  for (size_t c = 13; c < 22; ++c) facts.push_back(rows[0].items[c].text);
  EXPECT_EQ(facts, (std::vector<std::string>{"results_review/000001.png", "", "40", "3", "21.3",
                                             "1", "40.5", "", "0"}));
  const auto& marks = rows[0].items[20].items;
  ASSERT_EQ(marks.size(), 3u);
  ASSERT_EQ(marks[0].items.size(), 2u);
  EXPECT_EQ(marks[0].items[0].items[0].text, "5");
  EXPECT_EQ(marks[0].items[0].items[1].text, "2.5");
  EXPECT_EQ(marks[0].items[1].items[1].text, "0.125");
  EXPECT_EQ(marks[1].items.size(), 0u);
  EXPECT_EQ(rows[1].items[14].text, "open /s/sub/a\"b.bmp: no such file");
  EXPECT_EQ(rows[1].items[21].text, "1");
  // Not valid UTF-8: the text has U+FFFD, the URL and "raw" keep the bytes.
  EXPECT_EQ(rows[3].items[1].text, "\xEF\xBF\xBD\xEF\xBF\xBDodd.bmp");
  EXPECT_EQ(rows[3].items[12].text, "../t/%FF%FEodd.bmp");
  const auto& raw_members = value->members[9].value.members;
  ASSERT_EQ(raw_members.size(), 1u);
  const auto& raw = raw_members[0];
  EXPECT_EQ(raw.key, "3");
  ASSERT_EQ(raw.value.members.size(), 1u);
  EXPECT_EQ(raw.value.members[0].key, "1");
  EXPECT_EQ(raw.value.members[0].value.text, "//5vZGQuYm1w");
}

TEST(PageData, EmptyTable) {
  // The platform's separator as a JSON string: "/" or "\\".
  const std::string sep = base::kSeparator == '/' ? "/" : "\\\\";
  EXPECT_EQ(PageData(Table{}, {.table_name = "r.csv"}),
            "{\"table\":\"r.csv\",\"sep\":\"" + sep + "\",\"key\":\"\",\"fingerprint\":\"\","
            "\"images\":\"\",\"model\":\"\",\"span\":1,\"outputs\":[],\"rows\":[],\"raw\":{}}");
}

TEST(RenderPage, CountsOfTheGroups) {
  // The page counts the same groups as roost's summary.
  EXPECT_EQ(CountGroups(hostile()),
            (std::map<std::string, int>{{"LT", 2}, {"Non-bat", 1}, {"not read", 1}}));
}

}  // namespace
}  // namespace review
