// The review page in a real browser: groups and counts, the cleaned images
// (roost's Normalise pixel for pixel) and the raw ones in their orientation,
// the axes, the placeholder of a missing image, review by key and by click
// with the counts of each state, the filters and sorting, the large view,
// the exported table byte for byte, and the work kept across a reload and
// brought back by an import.
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "cmd/roost-review/cleaned_image.h"
#include "cmd/roost-review/image_url.h"
#include "tests/support/results_table.h"
#include "results/review_columns.h"
#include "ex7/image.h"
#include "gtest/gtest.h"
#include "tests/browser/headless.h"
#include "tests/support/bmp_file.h"
#include "tests/support/process.h"
#include "base/buffered_writer.h"
#include "base/csv.h"

namespace browser_test {
namespace {

using base::json::Value;
using testing_support::Line;
using testing_support::Classified;
using testing_support::NotRead;
using testing_support::TempDir;

// A pattern in which every step and bin has its own value, so that a
// transposed, mirrored or shifted picture cannot pass for the right one.
uint8_t pattern(int64_t step, int bin) { return static_cast<uint8_t>(step * 20 + bin * 3 + 7); }

struct Image {
  std::string path;  // relative to the table's folder
  std::string layout;
  int64_t steps;
};

const std::vector<Image> kImages = {
    {"a.bmp", "w64", 10},
    {"sub/b.bmp", "h64", 12},
    {"sub/deeper/c d#1.bmp", "w64", 7},
    {"<img src=x onerror=alert(1)>.bmp", "h64", 5},
    {"a\"b.bmp", "w64", 3},
};

std::vector<Line> lines() {
  return {
      Classified("", "<img src=x onerror=alert(1)>.bmp", "Non-bat", "No", "No", "0.010", "0.020",
                 "h64", "No", "0.030"),
      Classified("", "a\"b.bmp", "LT", "Yes", "Possible", "0.990", "0.400", "w64", "Yes", "0.995"),
      Classified("", "a.bmp", "LT", "Yes", "No", "0.912", "0.010", "w64", "Yes", "0.950"),
      Classified("", "missing.bmp", "Both", "Yes", "Yes", "0.800", "0.900", "w64", "Yes", "0.999"),
      NotRead("sub", "bad.bmp", "not an EX7 bat bmp: no BM header (3 bytes)"),
      Classified("sub", "b.bmp", "ST", "No", "Yes", "0.100", "0.930", "h64", "Yes", "0.960"),
      Classified("sub/deeper", "c d#1.bmp", "Possible LT+ST", "Possible", "Possible", "0.500",
                 "0.600", "w64", "Possible", "0.700"),
  };
}

// What the page's canvas must hold: grey 255 - value at (step, bin).
std::string expectedRed(int64_t steps) {
  std::string hex;
  char b[3];
  for (int bin = 0; bin < 63; ++bin) {
    for (int64_t s = 0; s < steps; ++s) {
      std::snprintf(b, sizeof b, "%02x", 255 - pattern(s, bin));
      hex += b;
    }
  }
  return hex;
}

// What the cleaned PNG must hold: roost's Normalise of the pattern, bin 0 in
// the top row.
std::string expectedCleaned(int64_t steps) {
  std::vector<uint8_t> pixels;
  for (int64_t s = 0; s < steps; ++s) {
    for (int bin = 0; bin < 63; ++bin) pixels.push_back(pattern(s, bin));
  }
  const std::vector<uint8_t> rows =
      review::BinRows(steps, review::LocalStretch(steps, ex7::Normalise(steps, pixels)));
  std::string hex;
  char b[3];
  for (uint8_t v : rows) {
    std::snprintf(b, sizeof b, "%02x", v);
    hex += b;
  }
  return hex;
}

// The numbers of "blur(Bpx) contrast(c) brightness(k) invert(1)" (the
// smoothed view) or of the same without the blur.
struct Filter {
  double blur = 0, c = 0, k = 0;
};
Filter filterNumbers(const std::string& filter) {
  Filter f;
  if (std::sscanf(filter.c_str(), "blur(%lfpx) contrast(%lf) brightness(%lf) invert(1)", &f.blur,
                  &f.c, &f.k) == 3) {
    return f;
  }
  f = {};
  if (std::sscanf(filter.c_str(), "contrast(%lf) brightness(%lf) invert(1)", &f.c, &f.k) != 2) return {};
  return f;
}

std::string hex(const std::string& bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

std::vector<std::string> texts(const Value& array) {
  std::vector<std::string> out;
  for (const Value& v : array.items) out.push_back(v.text);
  return out;
}

// The export: roost's table as roost's own writer writes it, with the two
// columns after the twelve.
std::string reviewedTable(const std::string& path, const std::vector<Line>& lines,
                          const std::vector<std::pair<std::string, std::string>>& review) {
  auto file = base::OutputFile::Create(path);
  if (!file || !file->Write("\xEF\xBB\xBF")) return "";
  base::BufferedWriter out(&*file, 4096);
  base::CsvWriter csv(&out);
  std::vector<std::string_view> header(results::kColumnNames.begin(), results::kColumnNames.end());
  header.insert(header.end(), results::kReviewColumnNames.begin(), results::kReviewColumnNames.end());
  csv.Write(header);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string_view> fields(lines[i].begin(), lines[i].end());
    const bool has = i < review.size();
    fields.push_back(has ? std::string_view(review[i].first) : std::string_view());
    fields.push_back(has ? std::string_view(review[i].second) : std::string_view());
    csv.Write(fields);
  }
  if (!csv.Flush() || !file->Close()) return "";
  return testing_support::ReadWholeFile(path);
}

class ReviewPage : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat st;
    if (stat(CHROMIUM_BINARY, &st) != 0) GTEST_SKIP() << "no chromium at " CHROMIUM_BINARY;
    for (const Image& image : kImages) {
      dir_.WriteFile("run/" + image.path, testing_support::MakeEx7(image.steps, image.layout, pattern));
    }
    dir_.WriteFile("run/sub/bad.bmp", "abc");
    table_ = dir_.Path("run/roost_v2_results.csv");
    ASSERT_NE(testing_support::WriteTable(table_, lines()), "");
    auto run = testing_support::Run({ROOST_REVIEW_BINARY, table_});
    ASSERT_EQ(run.status, 0) << run.err;
    page_ = dir_.Path("run/roost_review.html");
  }

  // A #selftest-keep run: the actions, a reload, then what came back.
  // Headless Chromium now and then reloads before its storage has taken in
  // what the page saved, so that the second load finds nothing at all (the
  // report's "storageKept" false), whatever the page did; such a run is made
  // again, three times at most.
  base::Result<base::json::Value> keepRun(const std::string& steps) {
    base::Result<base::json::Value> report = base::Fail("not run");
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto dom = Headless(FileUrl(page_) + "#selftest-keep;" + steps,
                          {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = ""});
      if (!dom) return base::Fail(std::move(dom.error()));
      report = SelfTestReport(*dom);
      if (!report || Member(*report, "storageKept").kind != base::json::Kind::kFalse) return report;
    }
    return base::Fail("the saved work never outlived a reload in three runs");
  }

  TempDir dir_;
  std::string table_, page_;
};

constexpr char kActions[] =
    "#selftest;key:a.bmp:5;click:b.bmp:Both;key:missing.bmp:c;key:c%20d%231.bmp:%20;"
    "note:a.bmp:faint%2C%20call;key:b.bmp:j";

TEST_F(ReviewPage, ShowsCorrectsAndExportsTheTable) {
  auto dom = Headless(FileUrl(page_) + kActions, {.read_pixels = true, .virtual_time_ms = 20000, .screenshot = ""});
  ASSERT_TRUE(dom) << dom.error().message;
  auto report = SelfTestReport(*dom);
  ASSERT_TRUE(report) << report.error().message << "\n" << *dom;
  ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;
  EXPECT_EQ(Member(*report, "unsettled").kind, base::json::Kind::kNull);
  EXPECT_EQ(Member(*report, "title").text, "roost review: roost_v2_results.csv");

  // Groups in the order and with the counts of roost's summary.
  EXPECT_EQ(texts(Member(*report, "groups")),
            (std::vector<std::string>{"All 7", "Both 1", "LT 2", "Non-bat 1", "Possible LT+ST 1",
                                      "ST 1", "not read 1"}));
  const Value& before = Member(*report, "before");
  EXPECT_EQ(texts(Member(before, "heads")),
            (std::vector<std::string>{"Both: 1", "LT: 2", "Non-bat: 1", "Possible LT+ST: 1",
                                      "ST: 1", "not read: 1"}));
  EXPECT_EQ(texts(Member(before, "cards")),
            (std::vector<std::string>{"missing.bmp", "a\"b.bmp", "a.bmp",
                                      "<img src=x onerror=alert(1)>.bmp", "c d#1.bmp", "b.bmp",
                                      "bad.bmp"}));

  // Every image that exists is shown cleaned: roost's Normalise pixel for
  // pixel, stretched locally (LocalStretch), drawn with the documented contrast, the axes beside and under it;
  // the others show the placeholder.
  const Value& cards = Member(*report, "cards");
  ASSERT_EQ(cards.items.size(), 7u);
  for (const Value& card : cards.items) {
    const std::string path = Member(card, "path").text;
    SCOPED_TRACE(path);
    const Image* image = nullptr;
    for (const Image& i : kImages) {
      if (i.path == path) image = &i;
    }
    if (image == nullptr) {
      EXPECT_EQ(Member(card, "image").text, "missing");
      EXPECT_EQ(Member(card, "missing").text, "image missing or unreadable: " + path);
      continue;
    }
    EXPECT_EQ(Member(card, "image").text, "loaded");
    EXPECT_EQ(Member(card, "view").text, "cleaned");
    const Value& pixels = Member(card, "pixels");
    EXPECT_EQ(Member(pixels, "error").kind, base::json::Kind::kNull) << Member(pixels, "error").text;
    EXPECT_EQ(Member(pixels, "width").text, std::to_string(image->steps));
    EXPECT_EQ(Member(pixels, "height").text, "63");
    EXPECT_EQ(Member(pixels, "red").text, expectedCleaned(image->steps));
    std::vector<uint8_t> raw_pixels;
    for (int64_t s = 0; s < image->steps; ++s) {
      for (int bin = 0; bin < 63; ++bin) raw_pixels.push_back(pattern(s, bin));
    }
    // The smoothed view (the default), and the exact one after "s".
    // The PNG holds the values stretched already: the plain view maps them
    // with floor 0 and gain 1.
    const std::vector<uint8_t> stretched =
        review::LocalStretch(image->steps, ex7::Normalise(image->steps, raw_pixels));
    for (bool smooth : {true, false}) {
      const review::Contrast want = smooth ? review::SmoothedContrast(image->steps, stretched)
                                           : review::Contrast{0, 1};
      const std::string filter = Member(card, smooth ? "filter" : "sharpFilter").text;
      const Filter got = filterNumbers(filter);
      EXPECT_EQ(got.blur, smooth ? 1.6 : 0) << filter;
      EXPECT_NEAR(got.c, 1 / (1 - 2 * want.floor / 255.0), 1e-5) << filter;
      EXPECT_NEAR(got.c * got.k, want.gain, want.gain * 1e-5) << filter;
    }
    // Frequencies, then the outputs' names beside their rows of marks.
    EXPECT_EQ(texts(Member(card, "freq")),
              (std::vector<std::string>{"20", "40", "60", "80", "100", "120", "kHz", "LT", "ST", "Bat"}));
    const std::vector<std::string> time = texts(Member(card, "time"));
    ASSERT_FALSE(time.empty());
    EXPECT_EQ(time.front(), "0");
    EXPECT_EQ(time.back(), "ms");
    EXPECT_EQ(Member(Member(card, "marks"), "LT").kind, base::json::Kind::kArray);
  }
  // The raw images, time left to right and bin 0 at the top.
  for (const Value& card : Member(*report, "raw").items) {
    for (const Image& image : kImages) {
      if (image.path == Member(card, "path").text) {
        SCOPED_TRACE(image.path);
        EXPECT_EQ(Member(card, "view").text, "raw");
        EXPECT_EQ(Member(Member(card, "pixels"), "red").text, expectedRed(image.steps));
      }
    }
  }
  // The large view: four screen pixels per bin, its own axes, the outputs named.
  const Value& zoom = Member(*report, "zoom");
  EXPECT_EQ(Member(zoom, "hidden").kind, base::json::Kind::kFalse);
  EXPECT_EQ(texts(Member(zoom, "freq")).back(), "kHz");
  EXPECT_EQ(texts(Member(zoom, "time")).back(), "ms");
  EXPECT_EQ(texts(Member(zoom, "labels")), (std::vector<std::string>{"LT", "ST", "Bat"}));
  // Table text is shown as text, never parsed as markup.
  EXPECT_NE(Member(cards.items[3], "text").text.find("<img src=x onerror=alert(1)>.bmp"),
            std::string::npos);
  EXPECT_NE(Member(cards.items[6], "text").text.find("not an EX7 bat bmp: no BM header (3 bytes)"),
            std::string::npos);

  // Keys and clicks: the machine's own category counts as confirmed.
  std::vector<std::string> after;
  for (const Value& card : Member(*report, "after").items) {
    after.push_back(Member(card, "name").text + "=" + Member(card, "category").text +
                    (Member(card, "changed").kind == base::json::Kind::kTrue ? "*" : "") +
                    (Member(card, "confirmed").kind == base::json::Kind::kTrue ? "+" : ""));
  }
  EXPECT_EQ(after, (std::vector<std::string>{
                       "missing.bmp=Bothconfirmed+", "a\"b.bmp=LT",
                       "a.bmp=Non-bat (machine: LT)corrected*",
                       "<img src=x onerror=alert(1)>.bmp=Non-bat",
                       "c d#1.bmp=Possible LT+STconfirmed+", "b.bmp=Both (machine: ST)corrected*",
                       "bad.bmp=not read"}));
  EXPECT_EQ(texts(Member(*report, "heads")),
            (std::vector<std::string>{"Both: 1, 1 confirmed", "LT: 2, 1 corrected", "Non-bat: 1",
                                      "Possible LT+ST: 1, 1 confirmed", "ST: 1, 1 corrected",
                                      "not read: 1"}));
  EXPECT_EQ(Member(*report, "totals").text, "7 images: 3 unreviewed, 2 confirmed, 2 corrected");
  EXPECT_EQ(Member(*report, "focused").text, "bad.bmp");  // "j" moved on from b.bmp
  // Other panels hear of every decision and note, in order.
  EXPECT_EQ(texts(Member(*report, "changes")),
            (std::vector<std::string>{"a.bmp", "b.bmp", "missing.bmp", "c d#1.bmp", "a.bmp"}));

  // Filters and sorting.
  const Value& filters = Member(*report, "filters");
  EXPECT_EQ(texts(Member(Member(filters, "LT"), "cards")),
            (std::vector<std::string>{"a\"b.bmp", "a.bmp"}));
  EXPECT_EQ(texts(Member(Member(filters, "not read"), "cards")),
            (std::vector<std::string>{"bad.bmp"}));
  EXPECT_EQ(texts(Member(Member(filters, "*"), "cards")).size(), 7u);
  EXPECT_EQ(texts(Member(Member(filters, "possible"), "cards")),
            (std::vector<std::string>{"a\"b.bmp", "c d#1.bmp"}));
  EXPECT_EQ(texts(Member(Member(filters, "possible"), "heads")),
            (std::vector<std::string>{"LT: 2 (1 shown), 1 corrected",
                                      "Possible LT+ST: 1, 1 confirmed"}));
  EXPECT_EQ(texts(Member(Member(filters, "reviewed 0"), "cards")),
            (std::vector<std::string>{"a\"b.bmp", "<img src=x onerror=alert(1)>.bmp", "bad.bmp"}));
  EXPECT_EQ(texts(Member(Member(filters, "reviewed 1"), "cards")),
            (std::vector<std::string>{"missing.bmp", "c d#1.bmp"}));
  EXPECT_EQ(texts(Member(Member(filters, "reviewed 2"), "cards")),
            (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(texts(Member(Member(filters, "hook"), "cards")), (std::vector<std::string>{"a.bmp"}));
  std::vector<std::string> by_p_lt = texts(Member(Member(filters, "sort p_LT:-1"), "cards"));
  EXPECT_EQ(by_p_lt[1], "a\"b.bmp");  // 0.990 before 0.912 within LT
  EXPECT_EQ(by_p_lt[2], "a.bmp");

  // The export is the table as roost writes it, the two corrections in
  // Category, then the review state and the note.
  std::vector<Line> want = lines();
  want[2][results::kCategory] = "Non-bat";
  want[5][results::kCategory] = "Both";
  const std::string expected = reviewedTable(
      dir_.Path("expected.csv"), want,
      {{"", ""}, {"", ""}, {"corrected", "faint, call"}, {"confirmed", ""}, {"", ""},
       {"corrected", ""}, {"confirmed", ""}});
  EXPECT_EQ(Member(*report, "exported").text, hex(expected));
  EXPECT_EQ(Member(Member(*report, "download"), "name").text, "roost_v2_results_reviewed.csv");
  EXPECT_EQ(Member(Member(*report, "download"), "blobUrl").kind, base::json::Kind::kTrue);
}

// Confirmed and corrected states and notes survive a reload; cleared, they
// come back from an import of the export.
TEST_F(ReviewPage, KeepsTheWorkAcrossAReloadAndByImport) {
  auto report = keepRun("key:a.bmp:5;key:missing.bmp:c;note:b.bmp:x%22y");
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;
  const std::vector<std::string> before = texts(Member(*report, "before"));
  EXPECT_EQ(before, (std::vector<std::string>{
                        "<img src=x onerror=alert(1)>.bmp=Non-bat:", "a\"b.bmp=LT:",
                        "a.bmp=Non-bat:corrected", "missing.bmp=Both:confirmed", "bad.bmp=:",
                        "b.bmp=ST:", "c d#1.bmp=Possible LT+ST:"}));
  EXPECT_EQ(texts(Member(*report, "restored")), before);
  EXPECT_EQ(Member(*report, "totals").text, "7 images: 5 unreviewed, 1 confirmed, 1 corrected");
  EXPECT_EQ(texts(Member(*report, "warnings")).size(), 2u);  // images missing, another model
  EXPECT_EQ(Member(*report, "notes").items[5].text, "x\"y");
  EXPECT_EQ(texts(Member(*report, "cleared"))[2], "a.bmp=LT:");
  EXPECT_EQ(texts(Member(*report, "afterImport")), before);
  EXPECT_EQ(Member(Member(*report, "imported"), "applied").text, "3");
  EXPECT_EQ(Member(*report, "reexported").text, Member(*report, "exportedBefore").text);
}

// A reviewed table given to roost-review again (on another machine, say):
// its decisions and notes come back, the machine's categories are known from
// the verdicts, and an export without changes gives the same bytes.
TEST_F(ReviewPage, AReviewedTableOpensWithItsDecisions) {
  std::vector<Line> reviewed = lines();
  reviewed[2][results::kCategory] = "Non-bat";  // a.bmp, machine LT
  const std::string table = dir_.Path("run/roost_v2_results_reviewed.csv");
  const std::string bytes = reviewedTable(table, reviewed,
                                          {{"", ""}, {"", "look again"}, {"corrected", "faint"},
                                           {"confirmed", ""}});
  ASSERT_NE(bytes, "");
  auto run = testing_support::Run({ROOST_REVIEW_BINARY, "-o", dir_.Path("run/again.html"), table});
  ASSERT_EQ(run.status, 0) << run.err;
  auto dom = Headless(FileUrl(dir_.Path("run/again.html")) + "#selftest",
                      {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = ""});
  ASSERT_TRUE(dom) << dom.error().message;
  auto report = SelfTestReport(*dom);
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;
  EXPECT_EQ(texts(Member(*report, "states")),
            (std::vector<std::string>{"<img src=x onerror=alert(1)>.bmp=Non-bat:", "a\"b.bmp=LT:",
                                      "a.bmp=Non-bat:corrected", "missing.bmp=Both:confirmed",
                                      "bad.bmp=:", "b.bmp=ST:", "c d#1.bmp=Possible LT+ST:"}));
  EXPECT_EQ(Member(*report, "totals").text, "7 images: 5 unreviewed, 1 confirmed, 1 corrected");
  EXPECT_EQ(Member(*report, "exported").text, hex(bytes));
}

// Saved work of another version of the table: restored by Folder and
// Filename, with a warning.
TEST_F(ReviewPage, WarnsWhenTheTableChangedSinceTheSavedWork) {
  auto report = keepRun("key:a.bmp:5;stale");
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;
  EXPECT_EQ(texts(Member(*report, "restored"))[2], "a.bmp=Non-bat:corrected");
  const std::vector<std::string> warnings = texts(Member(*report, "warnings"));
  ASSERT_EQ(warnings.size(), 3u) << testing::PrintToString(warnings);
  EXPECT_TRUE(warnings[2].starts_with("The table has changed since this work was saved (")) << warnings[2];
  EXPECT_TRUE(warnings[2].ends_with("): 1 reviewed images restored by Folder and Filename. Check them before exporting."))
      << warnings[2];
}

// Keys work before any card has the focus: the first key takes the first
// card in view and acts on it, as the hint line says.
TEST_F(ReviewPage, TheFirstKeyActsOnTheFirstCardInView) {
  struct Case {
    const char* actions;
    std::vector<std::string> changes;
    const char* focused;
    const char* first_state;  // of missing.bmp, the first card
  };
  const std::vector<Case> cases = {
      // Non-bat for an image the machine is sure of: held there for the hint
      {"blur;bare:5", {"missing.bmp"}, "missing.bmp", "missing.bmp=Non-bat:corrected"},
      {"blur;bare:c", {"missing.bmp"}, "a\"b.bmp", "missing.bmp=Both:confirmed"},
      {"blur;bare:j", {}, "missing.bmp", "missing.bmp=Both:"},  // j only takes the first card
      {"blur;bare:x", {}, "", "missing.bmp=Both:"},             // no key of a card: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    auto dom = Headless(FileUrl(page_) + "#selftest;" + c.actions,
                        {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = ""});
    ASSERT_TRUE(dom) << dom.error().message;
    auto report = SelfTestReport(*dom);
    ASSERT_TRUE(report) << report.error().message;
    ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;
    EXPECT_EQ(texts(Member(*report, "changes")), c.changes);
    EXPECT_EQ(Member(*report, "focused").text, c.focused);
    EXPECT_EQ(texts(Member(*report, "states"))[3], c.first_state);
    EXPECT_TRUE(Member(*report, "keys").text.starts_with(
        "keys (the first one acts on the first card in view, no click needed): 1 LT, 2 ST"))
        << Member(*report, "keys").text;
  }
}

// An import takes a Category only when roost gives it: a formula or a
// misspelt category is left out and counted.
TEST_F(ReviewPage, ImportTakesOnlyTheCategoriesRoostGives) {
  const std::string csv =
      "Folder,Filename,Category\n"
      ",a.bmp,\"=HYPERLINK(\"\"http://example.invalid\"\")\"\n"
      "sub,b.bmp,Non-Bat\n"
      ",\"a\"\"b.bmp\",Bat\n"
      "sub/deeper,c d#1.bmp,Possible LT\n";
  auto dom = Headless(FileUrl(page_) + "#selftest;import:" + review::EncodeSegment(csv),
                      {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = ""});
  ASSERT_TRUE(dom) << dom.error().message;
  auto report = SelfTestReport(*dom);
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;
  EXPECT_EQ(Member(Member(*report, "imported"), "applied").text, "2");
  EXPECT_EQ(Member(Member(*report, "imported"), "refused").text, "2");
  EXPECT_EQ(texts(Member(*report, "states")),
            (std::vector<std::string>{"<img src=x onerror=alert(1)>.bmp=Non-bat:", "a\"b.bmp=Bat:corrected",
                                      "a.bmp=LT:", "missing.bmp=Both:", "bad.bmp=:", "b.bmp=ST:",
                                      "c d#1.bmp=Possible LT:corrected"}));
  EXPECT_TRUE(Member(*report, "status").text.ends_with(
      "; 2 lines left out: their Category is none that roost gives"))
      << Member(*report, "status").text;
}

// Notes that a spreadsheet would run as a formula go out with an apostrophe
// in front, and an import takes it off again: the same notes, the same bytes.
TEST_F(ReviewPage, NotesASpreadsheetWouldRunGoOutNeutralised) {
  auto report = keepRun("note:a.bmp:" + review::EncodeSegment("=1+2") +
                          ";note:b.bmp:" + review::EncodeSegment("'=y") + ";note:missing.bmp:" +
                          review::EncodeSegment("@x") + ";note:a%22b.bmp:" + review::EncodeSegment("\tz"));
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;
  std::string exported;
  const std::string hex_text = Member(*report, "exportedBefore").text;
  for (size_t k = 0; k + 1 < hex_text.size(); k += 2) {
    exported.push_back(static_cast<char>(std::stoi(hex_text.substr(k, 2), nullptr, 16)));
  }
  for (const char* cell : {",'=1+2\n", ",''=y\n", ",'@x\n", ",'\tz\n"}) {
    EXPECT_NE(exported.find(cell), std::string::npos) << cell << "\n" << exported;
  }
  EXPECT_EQ(texts(Member(*report, "notesAfterImport")),
            (std::vector<std::string>{"", "\tz", "=1+2", "@x", "", "'=y", ""}));
  EXPECT_EQ(Member(*report, "reexported").text, Member(*report, "exportedBefore").text);
}

// Saved work this page did not sign (another page opened from a file wrote
// it) is not restored until the person says so; even then a category roost
// does not give is left out.
TEST_F(ReviewPage, SavedWorkFromAnotherPageWaitsForThePersonsWord) {
  std::string html = testing_support::ReadWholeFile(page_);
  const std::string open = "<script type=\"application/json\" id=\"roost-data\">{";
  const size_t at = html.find(open);
  ASSERT_NE(at, std::string::npos);
  html.insert(at + open.size(), "\"secret\":\"00112233445566778899aabbccddeeff\",");
  dir_.WriteFile("run/roost_review.html", html);
  auto report = keepRun("key:b.bmp:1;plant");
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;
  const std::vector<std::string> untouched = {
      "<img src=x onerror=alert(1)>.bmp=Non-bat:", "a\"b.bmp=LT:", "a.bmp=LT:", "missing.bmp=Both:",
      "bad.bmp=:", "b.bmp=ST:", "c d#1.bmp=Possible LT+ST:"};
  EXPECT_EQ(texts(Member(*report, "restored")), untouched);
  const std::vector<std::string> warnings = texts(Member(*report, "warnings"));
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_TRUE(warnings[2].starts_with("This browser holds work on this table (2 images) that this page did "
                                      "not save")) << warnings[2];
  std::vector<std::string> anyway = untouched;
  anyway[5] = "b.bmp=LT:corrected";
  EXPECT_EQ(texts(Member(*report, "restoredAnyway")), anyway);
  const std::vector<std::string> after = texts(Member(*report, "warningsAfter"));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(after[2].starts_with("1 images of the saved work were left out")) << after[2];
}

// The signature is HMAC-SHA-256 as RFC 4231 gives it (test case 2).
TEST_F(ReviewPage, SignsWithHmacSha256) {
  auto dom = Headless(FileUrl(page_) + "#selftest;hmac:Jefe:" + review::EncodeSegment("what do ya want for nothing?"),
                      {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = ""});
  ASSERT_TRUE(dom) << dom.error().message;
  auto report = SelfTestReport(*dom);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(Member(*report, "hmac").text, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// The page's own saved work, signed, comes back without a word.
TEST_F(ReviewPage, SignedSavedWorkIsRestored) {
  std::string html = testing_support::ReadWholeFile(page_);
  const std::string open = "<script type=\"application/json\" id=\"roost-data\">{";
  const size_t at = html.find(open);
  ASSERT_NE(at, std::string::npos);
  html.insert(at + open.size(), "\"secret\":\"00112233445566778899aabbccddeeff\",");
  dir_.WriteFile("run/roost_review.html", html);
  auto report = keepRun("key:b.bmp:1");
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(texts(Member(*report, "restored"))[5], "b.bmp=LT:corrected");
  EXPECT_EQ(texts(Member(*report, "warnings")).size(), 2u);  // images missing, another model
}

TEST_F(ReviewPage, Screenshot) {
  const std::string dir = ARTEFACT_DIR;
  mkdir(dir.c_str(), 0777);
  const std::string png = dir + "/review.png";
  std::remove(png.c_str());
  auto shot = Headless(FileUrl(page_) + kActions, {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = png});
  ASSERT_TRUE(shot) << shot.error().message;
  const std::string bytes = testing_support::ReadWholeFile(png);
  EXPECT_TRUE(bytes.starts_with("\x89PNG\r\n\x1a\n")) << png;
}

// A table that is not valid UTF-8 and has fields that need quotes: the
// export gives back the same bytes.
TEST_F(ReviewPage, ExportKeepsEveryByteOfUnchangedLines) {
  std::vector<Line> odd = {
      Classified("", "\xFF\xFE.bmp", "LT", "Yes", "No", "0.9", "0.1", "w64", "Yes", "0.9"),
      Classified("", " lead.bmp", "LT", "Yes", "No", "0.9", "0.1", "w64", "Yes", "0.9",
                 "m,\"x\"\n\xC2\x85"),
      Classified("", "\xC2\x85next.bmp", "ST", "No", "Yes", "0.1", "0.9", "w64", "Yes", "0.9"),
      Classified("", "\xEF\xBB\xBF" "bom.bmp", "ST", "No", "Yes", "0.1", "0.9", "w64", "Yes", "0.9"),
      Classified("", "\xE3\x80\x80" "ideo.bmp", "ST", "No", "Yes", "0.1", "0.9", "w64", "Yes", "0.9"),
      Classified("", "\\.", "ST", "No", "Yes", "0.1", "0.9", "w64", "Yes", "0.9"),
      Classified("", "q\"\xFF\".bmp", "ST", "No", "Yes", "0.1", "0.9", "w64", "Yes", "0.9"),
      NotRead("x,y", "\xFF", "bad \xFF\r\nline"),
  };
  const std::string table = dir_.Path("odd/t.csv");
  dir_.MakeDir("odd");
  const std::string bytes = testing_support::WriteTable(table, odd);
  ASSERT_NE(bytes, "");
  auto run = testing_support::Run({ROOST_REVIEW_BINARY, table});
  ASSERT_EQ(run.status, 0) << run.err;
  auto dom = Headless(FileUrl(dir_.Path("odd/roost_review.html")) + "#selftest",
                      {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = ""});
  ASSERT_TRUE(dom) << dom.error().message;
  auto report = SelfTestReport(*dom);
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;
  EXPECT_EQ(Member(*report, "exported").text, hex(reviewedTable(dir_.Path("odd/want.csv"), odd, {})));
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

// 20 000 lines: the page keeps only the cards near the viewport in the DOM.
// The figures are printed and recorded, never judged.
TEST(ReviewPageLarge, TwentyThousandRowsStayWindowed) {
  struct stat st;
  if (stat(CHROMIUM_BINARY, &st) != 0) GTEST_SKIP() << "no chromium at " CHROMIUM_BINARY;
  TempDir dir;
  const char* categories[][4] = {{"LT", "Yes", "No", "Yes"},
                                 {"ST", "No", "Yes", "Yes"},
                                 {"Non-bat", "No", "No", "No"},
                                 {"Possible LT", "Possible", "No", "Possible"},
                                 {"Bat", "No", "No", "Yes"}};
  std::vector<Line> many;
  for (int i = 0; i < 20000; ++i) {
    char name[32], p[3][8];
    std::snprintf(name, sizeof name, "img_%05d.bmp", i);
    for (int k = 0; k < 3; ++k) std::snprintf(p[k], sizeof p[k], "%.3f", ((i * (7 + k * 13)) % 1000) / 1000.0);
    const auto& c = categories[i % 5];
    const std::string folder = "night" + std::to_string(i / 1000);
    if (i % 97 == 0) {
      many.push_back(NotRead(folder, name, "not an EX7 bat bmp: no BM header (0 bytes)"));
      continue;
    }
    many.push_back(Classified(folder, name, c[0], c[1], c[2], p[0], p[1], i % 2 ? "w64" : "h64",
                              c[3], p[2]));
    if (i < 40) {
      dir.WriteFile("run/" + folder + "/" + name,
                    testing_support::MakeEx7(200, i % 2 ? "w64" : "h64", pattern));
    }
  }
  const std::string table = dir.Path("run/results.csv");
  ASSERT_NE(testing_support::WriteTable(table, many), "");
  auto run = testing_support::Run({ROOST_REVIEW_BINARY, table});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = dir.Path("run/roost_review.html");
  const std::string html = testing_support::ReadWholeFile(page);
  auto dom = Headless(FileUrl(page) + "#selftest-perf",
                      {.read_pixels = false, .virtual_time_ms = 0, .screenshot = ""});
  ASSERT_TRUE(dom) << dom.error().message;
  auto report = SelfTestReport(*dom);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(Member(*report, "rows").text, "20000");
  const int cards = std::stoi(Member(*report, "domCards").text);
  EXPECT_GT(cards, 0);
  EXPECT_LT(cards, 100);
  EXPECT_GT(std::stoi(Member(*report, "possibleCards").text), 0);
  EXPECT_LT(std::stoi(Member(*report, "domCardsAfterScroll").text), 100);
  std::printf("page %zu bytes for 20000 lines\n", html.size());
  for (const base::json::Member& m : report->members) {
    std::printf("  %-20s %s\n", m.key.c_str(), m.value.text.c_str());
    ::testing::Test::RecordProperty(m.key, m.value.text);
  }
}

}  // namespace
}  // namespace browser_test
