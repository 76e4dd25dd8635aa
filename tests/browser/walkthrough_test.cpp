// The whole loop on a real folder: roost classifies it, roost-review shows
// its table with the counts of roost's summary and the evidence marks on the
// calls, the export of an unchanged page is roost's table byte for byte with
// empty "Reviewed" and "Note" after it, and a corrected export reads as
// roost-train's labels.
#include <sys/stat.h>

#include <map>
#include <sstream>

#include "synth/bmp_writer.h"
#include "synth/render.h"
#include "synth/rng.h"
#include "results/labels.h"
#include "gtest/gtest.h"
#include "tests/browser/headless.h"
#include "tests/support/bmp_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace browser_test {
namespace {

using testing_support::TempDir;

// Gives each pixel a value from its position alone, with no random source, so a file is the same
// on every run. The modulo keeps the sum within a byte before the cast: step 30 and bin 10 give
// 270 + 40 = 310, stored as 54.
uint8_t ramp(int64_t step, int bin) { return static_cast<uint8_t>((step * 9 + bin * 4) % 256); }

// Turns pairs of hex digits back into bytes, so "2c0a" becomes a comma and a newline. The tests
// read the page's export this way and can compare it byte for byte. A last digit without a partner
// is dropped, and an empty string gives an empty result.
std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// "  LT              2" lines of roost's summary as "LT 2", the page's form.
std::vector<std::string> summary(const std::string& err) {
  std::vector<std::string> groups;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    // Group rows are recognised by their two leading spaces. The start line, the progress and the
    // "wrote" line don't begin that way and are passed over.
    if (!line.starts_with("  ")) continue;
    // The count is the run of digits at the end of the line, so its start is found from the right
    // and it may have any number of digits.
    const size_t end = line.find_last_not_of("0123456789");
    // The name sits in a column 15 characters wide after the indent. Cutting by width, not at the
    // first space, keeps names that contain spaces whole: "Possible LT+ST" is 14 characters and
    // one space of padding, which the next step trims.
    std::string name = line.substr(2, 15);
    name.erase(name.find_last_not_of(' ') + 1);
    groups.push_back(name + " " + line.substr(end + 1));
  }
  return groups;
}

// One classified and reviewed folder. The two strings are paths inside dir and stay empty until
// classifyAndReview has filled them.
struct Folder {
  TempDir dir;
  std::string table, page;
};

// Runs roost and then roost-review on the table it wrote. It returns nothing because the ASSERT
// macros need a void function. A failed ASSERT leaves only this function, so callers wrap the call
// in ASSERT_NO_FATAL_FAILURE to stop as well.
void classifyAndReview(Folder* f, std::vector<std::string>* groups) {
  f->dir.WriteFile("night/a.bmp", testing_support::MakeEx7(30, "w64", ramp));
  f->dir.WriteFile("night/sub/b.bmp", testing_support::MakeEx7(40, "h64", ramp));
  // The comma and the space are deliberate: a comma inside a CSV field needs quoting, so this name
  // puts the quoting of the table and of the export to the test.
  f->dir.WriteFile("night/sub/deeper/c, d.bmp", testing_support::MakeEx7(20, "w64", ramp));
  // Just the two signature bytes of a bitmap, with no header or pixels after them. The other three
  // images must still be classified, and this one still gets its card on the page.
  f->dir.WriteFile("night/sub/broken.bmp", "BM");
  auto roost = testing_support::Run({ROOST_BINARY, f->dir.Path("night")});
  ASSERT_EQ(roost.status, 1) << roost.err;  // one file is not an image
  *groups = summary(roost.err);
  f->table = f->dir.Path("night/roost_v2_results.csv");
  auto review = testing_support::Run({ROOST_REVIEW_BINARY, f->table});
  ASSERT_EQ(review.status, 0) << review.err;
  f->page = f->dir.Path("night/roost_review.html");
}

class Walkthrough : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat st;
    // A skip in SetUp keeps the test body from running, so a machine without the browser reports
    // skipped tests, not failed ones.
    if (stat(CHROMIUM_BINARY, &st) != 0) GTEST_SKIP() << "no chromium at " CHROMIUM_BINARY;
  }
};

TEST_F(Walkthrough, UnchangedExportIsRoostsTable) {
  Folder f;
  std::vector<std::string> groups;
  ASSERT_NO_FATAL_FAILURE(classifyAndReview(&f, &groups));
  // Without this, an empty summary and a page showing no groups would compare equal further down
  // and prove nothing.
  ASSERT_FALSE(groups.empty());
  // The fragment after # makes the page run its self-test. SelfTestReport then picks the result
  // out of the DOM that Headless returns, and the remaining checks read that report.
  auto dom = Headless(FileUrl(f.page) + "#selftest",
                      {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = ""});
  ASSERT_TRUE(dom) << dom.error().message;
  auto report = SelfTestReport(*dom);
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;

  std::vector<std::string> shown;
  const auto& buttons = Member(*report, "groups").items;
  for (size_t i = 1; i < buttons.size(); ++i) shown.push_back(buttons[i].text);  // after "All 4"
  // Three images and the broken file make four: a file that can't be classified still counts.
  EXPECT_EQ(buttons[0].text, "All 4");
  EXPECT_EQ(shown, groups);
  for (const auto& card : Member(*report, "cards").items) {
    const bool broken = Member(card, "name").text == "broken.bmp";
    // The broken file does exist on disk, but it can't be shown as an image, so its card has to
    // say "missing" too.
    EXPECT_EQ(Member(card, "image").text, broken ? "missing" : "loaded") << Member(card, "path").text;
  }
  EXPECT_EQ(Member(*report, "warnings").items.size(), 0u);  // the table's own model, every image found
  std::string want;
  std::istringstream table(testing_support::ReadWholeFile(f.table));
  bool header = true;
  // The header flag is cleared in the loop's step, after the first line has been handled. So the
  // first line gets the two column names and each later one two empty fields: a row ending in
  // "0.500" becomes "0.500,,". Going line by line works because no file name here contains a
  // newline.
  for (std::string line; std::getline(table, line); header = false) {
    want += line + (header ? ",Reviewed,Note\n" : ",,\n");
  }
  EXPECT_EQ(unhex(Member(*report, "exported").text), want);
}

// A table written with roost -o elsewhere: without -images every card says
// where it looked; with -images every image shows, cleaned and raw.
TEST_F(Walkthrough, ImagesOfATableWrittenElsewhere) {
  TempDir dir;
  dir.WriteFile("night/a.bmp", testing_support::MakeEx7(30, "w64", ramp));
  dir.WriteFile("night/sub/b.bmp", testing_support::MakeEx7(40, "h64", ramp));
  // The table gets a folder of its own beside the images, so looking for them next to the table
  // finds nothing.
  dir.MakeDir("tables");
  const std::string table = dir.Path("tables/night.csv");
  auto roost = testing_support::Run({ROOST_BINARY, "-o", table, dir.Path("night")});
  ASSERT_EQ(roost.status, 0) << roost.err;
  // Both passes write the page to the same path, so each one has to load it before the next
  // roost-review run replaces it.
  for (bool images : {false, true}) {
    SCOPED_TRACE(images ? "-images" : "without -images");
    std::vector<std::string> args = {ROOST_REVIEW_BINARY, table};
    if (images) args = {ROOST_REVIEW_BINARY, "-images", dir.Path("night"), table};
    auto review = testing_support::Run(args);
    ASSERT_EQ(review.status, 0) << review.err;
    auto dom = Headless(FileUrl(dir.Path("tables/roost_review.html")) + "#selftest",
                        {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = ""});
    ASSERT_TRUE(dom) << dom.error().message;
    auto report = SelfTestReport(*dom);
    ASSERT_TRUE(report) << report.error().message;
    ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;
    const auto& cards = Member(*report, "cards").items;
    ASSERT_EQ(cards.size(), 2u);
    for (const auto& card : cards) {
      EXPECT_EQ(Member(card, "image").text, images ? "loaded" : "missing") << Member(card, "path").text;
    }
    for (const auto& card : Member(*report, "raw").items) {
      // A raw view is a string when the image could be read and null when it could not.
      EXPECT_EQ(Member(card, "view").kind, images ? base::json::Kind::kString : base::json::Kind::kNull);
    }
    const auto warnings = Member(*report, "warnings").items;
    if (images) {
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      // The text names the folder that was searched, which is the table's, and gives the table by
      // file name without its path.
      EXPECT_EQ(warnings[0].text, "2 of 2 images were not found or could not be read below " +
                                      dir.Path("tables") + ". If the images are elsewhere, run "
                                      "roost-review -images FOLDER night.csv, FOLDER being the "
                                      "folder roost was run on.");
    }
  }
}

// One call at a known time in a quiet image, drawn as the generator draws.
std::string oneCall(bool lt, double start_ms) {
  const int64_t steps = 400;
  synth::Canvas canvas(steps);
  for (int bin = 0; bin < synth::kBins; ++bin) {
    // A flat background with little noise leaves the call as the one thing that stands out, so
    // evidence marks elsewhere can't be put down to the image.
    canvas.sigma(bin) = 3;
    for (int64_t s = 0; s < steps; ++s) canvas.level(s, bin) = 40;
  }
  synth::Stroke call;
  call.start = start_ms;
  call.amplitude = 60;
  call.samples_per_ms = 24;
  if (lt) {
    call.count = 2;
    // The two segments join at 40 kHz, and their first numbers add up to 7, the length that the
    // evidence test allows for after the start.
    call.segments[0] = {1.5, 60, 40, 2.0, 0.5, 0.9};
    call.segments[1] = {5.5, 40, 39, 1.0, 1.0, 0.8};
  } else {
    call.segments[0] = {2, 50, 20, 1.5, 1.0, 1.0};
    call.peak_khz = 27;
    call.attack = 0.15;
    call.release = 0.3;
  }
  canvas.Draw(call);
  // The fixed seed gives the same noise on every run, so the network sees the same pixels each
  // time.
  synth::Rng rng(11);
  const std::vector<uint8_t> pixels = canvas.Finish(rng);
  return synth::EncodeEx7(steps, pixels, "w64", 3);
}

// The strongest marks of the call's own output lie on the call (within
// the network's reach in time).
TEST_F(Walkthrough, EvidenceMarksFallOnTheCall) {
  // The start goes into oneCall and is later the reference for the mark's position. The output is
  // the key under which the card lists its marks.
  struct Case {
    const char* name;
    bool lt;
    double start;
    const char* output;
  };
  const Case cases[] = {{"lt.bmp", true, 230, "LT"}, {"st.bmp", false, 120, "ST"},
                        {"lt_early.bmp", true, 20, "LT"}};
  TempDir dir;
  for (const Case& c : cases) dir.WriteFile(std::string("night/") + c.name, oneCall(c.lt, c.start));
  auto roost = testing_support::Run({ROOST_BINARY, dir.Path("night")});
  ASSERT_EQ(roost.status, 0) << roost.err;
  auto review = testing_support::Run({ROOST_REVIEW_BINARY, dir.Path("night/roost_v2_results.csv")});
  ASSERT_EQ(review.status, 0) << review.err;
  auto dom = Headless(FileUrl(dir.Path("night/roost_review.html")) + "#selftest",
                      {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = ""});
  ASSERT_TRUE(dom) << dom.error().message;
  auto report = SelfTestReport(*dom);
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Points into the report, so it is good only while the report lives. It stays null if no card
    // has this name.
    const base::json::Value* card = nullptr;
    for (const auto& v : Member(*report, "cards").items) {
      if (Member(v, "name").text == c.name) card = &v;
    }
    ASSERT_NE(card, nullptr);
    const auto& marks = Member(Member(*card, "marks"), c.output).items;
    ASSERT_FALSE(marks.empty());
    const double first = std::stod(marks[0].text);
    // The window is the call plus 12 on either side. For the call at 230 it runs from 218 to 249.
    // The 7 is the length of the LT call and serves as an upper bound for the shorter ST call too.
    EXPECT_GE(first, c.start - 12);
    EXPECT_LE(first, c.start + 7 + 12);
    // The large view zooms on the strongest mark, framed in time and band:
    // the band meets the call's (LT 60-39 kHz, ST 50-20 kHz; bin 63 - f / 2).
    const auto& zooms = Member(Member(*report, "zooms"), c.name).items;
    ASSERT_FALSE(zooms.empty());
    const base::json::Value& z = zooms[0];
    EXPECT_TRUE(Member(z, "output").text.starts_with(c.output)) << Member(z, "output").text;  // "LT + Bat" shares it
    const int start = std::stoi(Member(z, "start").text), low = std::stoi(Member(z, "low").text),
              high = std::stoi(Member(z, "high").text);
    // The zoom gives whole steps, cut off and not rounded: a mark at 231.6 is shown as 231.
    EXPECT_EQ(start, static_cast<int>(first));
    // Bins count downwards in frequency, so the top of the call has the smaller number. With
    // integer division LT covers bins 33 to 44 and ST bins 38 to 53. The next two checks together
    // say that the ranges overlap; neither has to contain the other.
    const int call_bin_top = 63 - (c.lt ? 60 : 50) / 2, call_bin_bottom = 63 - (c.lt ? 39 : 20) / 2;
    EXPECT_LE(low, call_bin_bottom) << low;
    EXPECT_GE(high, call_bin_top) << high;
    EXPECT_TRUE(Member(z, "caption").text.starts_with(Member(z, "output").text + " " + std::to_string(start) +
                                                       "\xE2\x80\x93"))
        << Member(z, "caption").text;
    // The crop shows the window from 12 steps before the mark, 8 pixels a step.
    EXPECT_EQ(Member(z, "at").items[0].text, std::to_string(-8 * std::max(0, start - 12)) + "px");
    // Beside the zooms, the reference calls at the same scale, LT and ST first.
    std::vector<std::string> references;
    for (const auto& v : zooms) {
      // Zooms and reference calls share one list, and only the reference calls have a non-null
      // "reference".
      if (Member(v, "reference").kind != base::json::Kind::kNull) references.push_back(Member(v, "caption").text);
    }
    ASSERT_GE(references.size(), 3u);
    EXPECT_EQ(references[0], "LT");
    EXPECT_EQ(references[1], "ST");
    EXPECT_TRUE(references[2].starts_with("other bat")) << references[2];
  }

  // Non-bat for an image the machine is sure of: a plain hint on the card.
  auto corrected = Headless(FileUrl(dir.Path("night/roost_review.html")) + "#selftest;key:lt.bmp:5;key:st.bmp:2",
                            {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = ""});
  ASSERT_TRUE(corrected) << corrected.error().message;
  auto after = SelfTestReport(*corrected);
  ASSERT_TRUE(after) << after.error().message;
  std::map<std::string, std::string> hints;
  for (const auto& v : Member(*after, "after").items) hints[Member(v, "name").text] = Member(v, "hint").text;
  // The time between the two fixed parts depends on the network, so only the beginning and the end
  // of the hint are compared.
  EXPECT_TRUE(hints["lt.bmp"].starts_with("the network finds LT here at ")) << hints["lt.bmp"];
  EXPECT_TRUE(hints["lt.bmp"].ends_with(" ms; look at the zoom before you decide")) << hints["lt.bmp"];
  EXPECT_EQ(hints["st.bmp"], "");  // ST said ST
  EXPECT_EQ(hints["lt_early.bmp"], "");  // not reviewed
}

// Reviews three images by key press and by click, then feeds the page's export to the label
// parser, so the two programs have to agree on the format.
TEST_F(Walkthrough, CorrectedExportReadsAsLabels) {
  Folder f;
  std::vector<std::string> groups;
  ASSERT_NO_FATAL_FAILURE(classifyAndReview(&f, &groups));
  auto dom = Headless(FileUrl(f.page) + "#selftest;key:a.bmp:1;key:b.bmp:5;click:c%2C%20d.bmp:Both",
                      {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = ""});
  ASSERT_TRUE(dom) << dom.error().message;
  auto report = SelfTestReport(*dom);
  ASSERT_TRUE(report) << report.error().message;
  ASSERT_EQ(Member(*report, "error").kind, base::json::Kind::kNull) << Member(*report, "error").text;
  const std::string exported = unhex(Member(*report, "exported").text);

  // The table's paths are relative to the folder that was classified, so the parser needs that
  // folder to give back full paths.
  auto labels = results::ParseLabels(exported, f.dir.Path("night"));
  ASSERT_TRUE(labels) << labels.error().message;
  // Three and not four: broken.bmp was given no review and yields no label.
  ASSERT_EQ(labels->items.size(), 3u);
  EXPECT_EQ(labels->items[0].path, f.dir.Path("night/a.bmp"));
  // Key 1 sets the first and the last target, key 5 on the next image sets none, and the "Both"
  // button on the third sets all of them.
  EXPECT_EQ(labels->items[0].targets, (results::Targets{true, false, true}));
  EXPECT_EQ(labels->items[1].path, f.dir.Path("night/sub/b.bmp"));
  EXPECT_EQ(labels->items[1].targets, (results::Targets{false, false, false}));
  EXPECT_EQ(labels->items[2].path, f.dir.Path("night/sub/deeper/c, d.bmp"));
  EXPECT_EQ(labels->items[2].targets, (results::Targets{true, true, true}));
}

}  // namespace
}  // namespace browser_test
