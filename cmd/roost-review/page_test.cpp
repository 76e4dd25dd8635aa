/*
 * Builds small result tables in memory, has them written as a page or as bare page data, and
 * checks the text that comes back. The HTML frame is checked by searching and counting substrings,
 * while the data is parsed as JSON and read through member and textsOf. hostileLines supplies
 * fields that would break out of the page if they were copied unescaped, and most tests start from
 * it. Other tests compare the page written in pieces with the page as one string, and pin the
 * exact text for a table without lines.
 */
#include "cmd/roost-review/page.h"

#include "base/json.h"
#include "base/path.h"
#include "gtest/gtest.h"
#include "cmd/roost-review/review.h"
#include "tests/support/results_table.h"

namespace review {
namespace {

using testing_support::Classified;
using testing_support::Line;
using testing_support::NotRead;
using testing_support::TableOf;

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t count(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The JSON text inside the data element.
std::string dataOf(const std::string& page) {
  // Gives "" when the opening tag is absent. The text ends at the first closing tag after it,
  // which is the data's real end only because the JSON holds no "<" itself.
  const std::string open = "<script type=\"application/json\" id=\"roost-data\">";
  const size_t from = page.find(open);
  if (from == std::string::npos) return "";
  const size_t start = from + open.size();
  return page.substr(start, page.find("</script>", start) - start);
}

// The order matters, as the PageData test addresses these by index. Markup sits in the first file
// name, in the second line's last argument and in the third line's problem text. The second file
// name has a quote, and the fourth starts with two bytes that are not valid UTF-8.
std::vector<Line> hostileLines() {
  return {
      Classified("", "<script>alert(1)</script>.bmp", "LT", "Yes", "No", "0.912", "0.010", "w64",
                 "Yes", "0.950"),
      Classified("sub", "a\"b.bmp", "Non-bat", "No", "No", "0.001", "0.002", "h64", "No", "0.003",
                 "v</script><script>alert(2)</script>"),
      NotRead("sub", "c.bmp", "not an EX7 bat bmp: </script><img src=x onerror=alert(3)>"),
      Classified("", "\xFF\xFEodd.bmp", "LT", "Yes", "No", "0.912", "0.010", "w64", "Yes", "0.950"),
  };
}

results::Table hostile() { return TableOf(hostileLines()); }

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
  // Three fields of the hostile table contain a closing script tag, so a single one copied
  // unescaped would raise this count above two.
  EXPECT_EQ(count(page, "</script"), 2u);
  EXPECT_EQ(count(page, "<style"), 1u);
  EXPECT_EQ(count(page, "</style"), 1u);
  // The whole text is searched, so an absolute address inside the style or the script fails this
  // as well.
  EXPECT_EQ(page.find("http:"), std::string::npos);
  EXPECT_EQ(page.find("https:"), std::string::npos);
  // A table without lines is needed here: the hostile one has "<img src=x" in a field, and
  // escaping the bracket would still leave " src=" in the data.
  const std::string frame = RenderPage(results::Table(results::kColumnCount), {.table_name = "results.csv"});
  EXPECT_EQ(frame.find(" src="), std::string::npos);  // nothing is loaded but the images
  EXPECT_EQ(frame.find("<link"), std::string::npos);
  for (const char* id : {"id=\"list\"", "id=\"groups\"", "id=\"export\"", "id=\"possible\"",
                         "id=\"sort\"", "id=\"download\""}) {
    EXPECT_NE(page.find(id), std::string::npos) << id;
  }
}

// The table name is hostile as well, because it is shown in the title and so reaches the page
// outside the data element too.
TEST(RenderPage, HostileTextCannotLeaveTheDataElement) {
  const std::string page = RenderPage(hostile(), {.table_name = "a<b>.csv"});
  for (const char* raw : {"<script>alert", "alert(1)</script>", "<img", "a<b>.csv",
                          "\xFF\xFE"}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
  // Without these three characters no tag, comment or entity can begin inside the element,
  // whatever the fields say.
  const std::string data = dataOf(page);
  EXPECT_EQ(data.find_first_of("<>&"), std::string::npos);
}

// The member of a JSON object named key.
const base::json::Value& member(const base::json::Value& object, std::string_view key) {
  // Returns a reference into the parsed value, so that value must outlive the result. When a key
  // occurs twice, the first one wins.
  for (const auto& m : object.members) {
    if (m.key == key) return m.value;
  }
  ADD_FAILURE() << "no member " << key;
  // Static, so that the reference stays valid after the return. The test is marked as failed but
  // runs on with an empty value.
  static const base::json::Value none;
  return none;
}

// Numbers can be read this way too, since a parsed number keeps its written form in text; a nested
// list gives "".
std::vector<std::string> textsOf(const base::json::Value& list) {
  std::vector<std::string> out;
  for (const auto& item : list.items) out.push_back(item.text);
  return out;
}

// What the page reads of a line: the twelve fields, the image's URL, then
// what roost-review found: the cleaned image, why it is missing, its steps,
// the contrast of both views, the evidence marks, and whether the model
// agrees with the table.
TEST(PageData, HoldsEveryFieldTheImageUrlAndTheFacts) {
  const std::vector<Line> lines = hostileLines();
  // Designated initialisers must follow the order in which PageInfo declares its members.
  PageInfo info{.table_name = "results.csv", .prefix = "../t/", .table_key = "/s/results.csv",
                .fingerprint = "00ff", .images_folder = "/s", .model = "tiny-1", .span = 4,
                .outputs = {"LT", "ST", "Bat"}, .yes = {0.75f, 0.5f, 0.875f},
                .secret = "0123456789abcdef0123456789abcdef"};
  // Facts come one per line or not at all, so the list is sized to the table before single entries
  // are filled in.
  info.facts.resize(lines.size());
  info.facts[0] = {.steps = 40, .gain = 21.3f, .smooth_gain = 40.5f, .floor = 3, .smooth_floor = 1,
                   .cleaned = true, .matches_table = false, .reason = 0,
                   .marks = {{{5, 2.5f}, {2, 0.125f}}, {}, {{0, 1}}}};
  // Reasons are stored as 1 + index, so 2 selects reasons[1], "open: no such file", and 0 means
  // there is none.
  info.facts[1].reason = 2;
  info.cleaned_prefix = "results_review/";
  info.reasons = {"not an EX7 bat bmp: too short", "open: no such file"};
  auto value = base::json::Parse(PageData(TableOf(lines), info));
  ASSERT_TRUE(value) << value.error().message;
  std::vector<std::string> keys;
  for (const auto& m : value->members) keys.push_back(m.key);
  // The order of the members is compared too. The survey, modelCheck, references and compare
  // members are missing because their PageInfo strings are empty.
  EXPECT_EQ(keys, (std::vector<std::string>{"table", "sep", "columns", "choices", "notRead",
                                            "possible", "reviewColumns", "confirmed", "corrected",
                                            "key", "fingerprint", "images", "model", "span",
                                            "outputs", "categories", "yes", "secret", "rows", "raw"}));
  EXPECT_EQ(member(*value, "table").text, "results.csv");
  EXPECT_EQ(member(*value, "sep").text, std::string(1, base::kSeparator));
  // The page finds every column, category and text it needs by these.
  EXPECT_EQ(textsOf(member(*value, "columns")),
            std::vector<std::string>(results::kColumnNames.begin(), results::kColumnNames.end()));
  EXPECT_EQ(textsOf(member(*value, "choices")),
            (std::vector<std::string>{"LT", "ST", "Both", "Bat", "Non-bat"}));
  EXPECT_EQ(member(*value, "notRead").text, "not read");
  EXPECT_EQ(member(*value, "possible").text, "Possible");
  EXPECT_EQ(textsOf(member(*value, "reviewColumns")), (std::vector<std::string>{"Reviewed", "Note"}));
  EXPECT_EQ(member(*value, "confirmed").text, "confirmed");
  EXPECT_EQ(member(*value, "corrected").text, "corrected");
  EXPECT_EQ(member(*value, "key").text, "/s/results.csv");
  EXPECT_EQ(member(*value, "fingerprint").text, "00ff");
  EXPECT_EQ(member(*value, "images").text, "/s");
  EXPECT_EQ(member(*value, "model").text, "tiny-1");
  EXPECT_EQ(member(*value, "span").text, "4");
  EXPECT_EQ(textsOf(member(*value, "outputs")), (std::vector<std::string>{"LT", "ST", "Bat"}));
  // The levels are written as an object keyed by output name, pairing yes with outputs by
  // position: the third level, 0.875, belongs to "Bat".
  const auto& yes = member(*value, "yes");
  ASSERT_EQ(yes.members.size(), 3u);
  EXPECT_EQ(yes.members[2].key, "Bat");
  EXPECT_EQ(yes.members[2].value.text, "0.875");
  EXPECT_EQ(member(*value, "secret").text, "0123456789abcdef0123456789abcdef");
  const auto& rows = member(*value, "rows").items;
  ASSERT_EQ(rows.size(), lines.size());
  // The fourth line is left out because its file name changes on the way into JSON; it is checked
  // further down.
  for (size_t i = 0; i < 3; ++i) {
    // Twelve table fields and ten more: two URLs, the reason, steps, floor and gain for both
    // views, marks and the match flag. A table with the review columns would have longer rows.
    ASSERT_EQ(rows[i].items.size(), 22u);
    for (size_t c = 0; c < results::kColumnCount; ++c) EXPECT_EQ(rows[i].items[c].text, lines[i][c]);
  }
  // A slash inside the file name becomes %2F, while the one between folder and name stays a plain
  // "/", as the next line shows.
  EXPECT_EQ(rows[0].items[12].text, "../t/%3Cscript%3Ealert%281%29%3C%2Fscript%3E.bmp");
  EXPECT_EQ(rows[1].items[12].text, "../t/sub/a%22b.bmp");
  EXPECT_EQ(rows[2].items[12].text, "../t/sub/c.bmp");
  std::vector<std::string> facts;
  // Columns 13 to 21. The marks in column 20 are a list and so have no text, which explains the ""
  // before the last value; the final "0" is matches_table being false.
  for (size_t c = 13; c < 22; ++c) facts.push_back(rows[0].items[c].text);
  EXPECT_EQ(facts, (std::vector<std::string>{"results_review/000001.png", "", "40", "3", "21.3",
                                             "1", "40.5", "", "0"}));
  // There is one list per output, and an output without marks keeps its empty list so that
  // positions still line up with outputs. Position 5 comes before 2 because its contribution is
  // larger.
  const auto& marks = rows[0].items[20].items;
  ASSERT_EQ(marks.size(), 3u);
  ASSERT_EQ(marks[0].items.size(), 2u);
  EXPECT_EQ(marks[0].items[0].items[0].text, "5");
  EXPECT_EQ(marks[0].items[0].items[1].text, "2.5");
  EXPECT_EQ(marks[0].items[1].items[1].text, "0.125");
  EXPECT_EQ(marks[1].items.size(), 0u);
  // This line was not marked as cleaned, so its cleaned URL is empty and the reason stands in the
  // next column. Its match flag keeps the default, true.
  EXPECT_EQ(rows[1].items[13].text, "");
  EXPECT_EQ(rows[1].items[14].text, "open: no such file");
  EXPECT_EQ(rows[1].items[21].text, "1");
  // Not valid UTF-8: the text has U+FFFD, the URL and "raw" keep the bytes.
  EXPECT_EQ(rows[3].items[1].text, "\xEF\xBF\xBD\xEF\xBF\xBDodd.bmp");
  // The URL escapes the original bytes, not the replacement characters, so it still names the real
  // file.
  EXPECT_EQ(rows[3].items[12].text, "../t/%FF%FEodd.bmp");
  // Keys are row and column indexes counted from zero, written as strings. Only fields that are
  // not valid UTF-8 appear: here row 3, column 1, whose nine bytes make twelve base64 characters
  // without padding.
  const auto& raw = member(*value, "raw");
  ASSERT_EQ(raw.members.size(), 1u);
  EXPECT_EQ(raw.members[0].key, "3");
  ASSERT_EQ(raw.members[0].value.members.size(), 1u);
  EXPECT_EQ(raw.members[0].value.members[0].key, "1");
  EXPECT_EQ(raw.members[0].value.members[0].value.text, "//5vZGQuYm1w");
}

// Several lines with several fields that are not UTF-8, and more lines than
// one piece of the page holds: the page written in pieces is the same text,
// and every line and raw field arrives.
TEST(PageData, ManyLinesInPieces) {
  std::vector<Line> lines;
  for (int i = 0; i < 3000; ++i) {
    lines.push_back(Classified("night " + std::to_string(i / 100), "rec_" + std::to_string(i) + ".bmp",
                               "LT", "Yes", "No", "0.912", "0.010", "w64", "Yes", "0.950"));
  }
  // Two bad fields in one line and one in the very last line, so that raw must group fields by
  // line and still reach the end of the table.
  lines[7][results::kFolder] = "\xE9t\xE9";
  lines[7][results::kModel] = "m\xFF";
  lines[2999][results::kFilename] = "\xFF.bmp";
  const results::Table table = TableOf(lines);
  std::vector<size_t> pieces;
  std::string joined;
  WritePageData(table, {.table_name = "t.csv"}, [&](std::string_view piece) {
    pieces.push_back(piece.size());
    joined += piece;
  });
  // With pieces of some 64 KiB, 3000 lines pass two pieces once each takes about 44 bytes, and
  // these take more.
  EXPECT_GT(pieces.size(), 2u);
  const std::string data = PageData(table, {.table_name = "t.csv"});
  EXPECT_EQ(joined, data);
  auto value = base::json::Parse(data);
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(member(*value, "rows").items.size(), lines.size());
  const auto& raw = member(*value, "raw");
  ASSERT_EQ(raw.members.size(), 2u);
  // Lines come in table order; sorted as text, "2999" would stand before "7".
  EXPECT_EQ(raw.members[0].key, "7");
  ASSERT_EQ(raw.members[0].value.members.size(), 2u);
  EXPECT_EQ(raw.members[0].value.members[0].key, "0");
  EXPECT_EQ(raw.members[0].value.members[1].key, "9");
  EXPECT_EQ(raw.members[1].key, "2999");
  EXPECT_EQ(RenderPage(table, {.table_name = "t.csv"}).find(data) != std::string::npos, true);
}

TEST(PageData, EmptyTable) {
  // The platform's separator as a JSON string: "/" or "\\".
  const std::string sep = base::kSeparator == '/' ? "/" : "\\\\";
  // Pins the defaults: span is 1, outputs is written even when empty, and yes and secret are left
  // out. The categories do not depend on the lines and are in byte order, so "Possible ST" comes
  // before "Possible bat".
  EXPECT_EQ(PageData(results::Table(results::kColumnCount), {.table_name = "r.csv"}),
            "{\"table\":\"r.csv\",\"sep\":\"" + sep +
                "\",\"columns\":[\"Folder\",\"Filename\",\"Category\",\"LT\",\"ST\",\"p_LT\","
                "\"p_ST\",\"Layout\",\"Problem\",\"Model\",\"Bat\",\"p_Bat\"],"
                "\"choices\":[\"LT\",\"ST\",\"Both\",\"Bat\",\"Non-bat\"],"
                "\"notRead\":\"not read\",\"possible\":\"Possible\","
                "\"reviewColumns\":[\"Reviewed\",\"Note\"],\"confirmed\":\"confirmed\","
                "\"corrected\":\"corrected\",\"key\":\"\",\"fingerprint\":\"\",\"images\":\"\","
                "\"model\":\"\",\"span\":1,\"outputs\":[],"
                "\"categories\":[\"Bat\",\"Both\",\"LT\",\"Non-bat\",\"Possible LT\",\"Possible LT+ST\","
                "\"Possible ST\",\"Possible bat\",\"ST\"],\"rows\":[],\"raw\":{}}");
}

// The first and fourth hostile lines are both LT, which gives the 2. Groups without a line do not
// appear in the text.
TEST(RenderPage, CountsOfTheGroups) {
  // The page counts the same groups as roost's summary.
  EXPECT_EQ(CountGroups(hostile()).Lines(), "  LT              2\n  Non-bat         1\n  not read        1\n");
}

}  // namespace
}  // namespace review
