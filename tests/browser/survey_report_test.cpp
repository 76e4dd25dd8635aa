// The survey's summary, audit and printed report in a real browser: the
// page's summary file equals the command line's before and after
// corrections, the folder filter, the audit sample's strata and its
// reproducibility, the walk through it, the arithmetic against a worked
// example, and the print view on A4 and Letter (page count and text).
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "cmd/roost-review/image_url.h"
#include "cmd/roost-review/survey_data.h"
#include "tests/support/results_table.h"
#include "gtest/gtest.h"
#include "results/columns.h"
#include "tests/browser/headless.h"
#include "tests/support/process.h"

namespace browser_test {
namespace {

using base::json::Value;
using testing_support::Line;
using testing_support::ReadWholeFile;
using testing_support::TempDir;

std::string defaultVersion() {
  auto known = review::KnownModels("");
  return known ? known->front().Version : "";
}

Line as(std::string folder, std::string name, std::string category, std::string lt,
        std::string st, std::string bat) {
  return testing_support::Classified(std::move(folder), std::move(name), std::move(category),
                                 std::move(lt), std::move(st), "0.500", "0.500", "w64",
                                 std::move(bat), "0.500", defaultVersion());
}

Line notRead(std::string folder, std::string name) {
  return testing_support::NotRead(std::move(folder), std::move(name),
                              "not an EX7 bat bmp: no BM header (3 bytes)", defaultVersion());
}

// 20 lines in three folders and the top one: LT 5, Non-bat 7, ST 3,
// Possible LT 2, Both 1, and 2 not read.
std::vector<Line> lines() {
  return {
      as("s1/n1", "a1.bmp", "LT", "Yes", "No", "Yes"),
      as("s1/n1", "b1.bmp", "Non-bat", "No", "No", "No"),
      as("s1/n1", "a2.bmp", "LT", "Yes", "No", "Yes"),
      as("s1/n1", "a3.bmp", "LT", "Yes", "No", "Yes"),
      as("s1/n1", "b2.bmp", "Non-bat", "No", "No", "No"),
      as("s1/n1", "a4.bmp", "LT", "Yes", "No", "Yes"),
      as("s1/n2", "a5.bmp", "LT", "Yes", "Possible", "Yes"),
      as("s1/n2", "b3.bmp", "Non-bat", "No", "No", "No"),
      as("s1/n2", "b4.bmp", "Non-bat", "No", "No", "No"),
      as("s1/n2", "c1.bmp", "ST", "No", "Yes", "Yes"),
      notRead("s1/n2", "x1.bmp"),
      as("s1/n2", "b5.bmp", "Non-bat", "No", "No", "No"),
      as("s1/n2", "b6.bmp", "Non-bat", "No", "No", "No"),
      as("s2/n1", "c2.bmp", "ST", "No", "Yes", "Yes"),
      as("s2/n1", "d1.bmp", "Possible LT", "Possible", "No", "Possible"),
      as("s2/n1", "c3.bmp", "ST", "No", "Yes", "Yes"),
      as("s2/n1", "d2.bmp", "Possible LT", "Possible", "No", "Possible"),
      as("s2/n1", "b7.bmp", "Non-bat", "No", "No", "No"),
      notRead("s2/n1", "x2.bmp"),
      as("", "e1.bmp", "Both", "Yes", "Yes", "Yes"),
  };
}

std::vector<std::string> texts(const Value& array) {
  std::vector<std::string> out;
  for (const Value& v : array.items) out.push_back(v.text);
  return out;
}

double number(const Value& v) { return std::stod(v.text); }

const HeadlessOptions kOptions = {.read_pixels = false, .virtual_time_ms = 20000, .screenshot = ""};

class SurveyReport : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat st;
    if (stat(CHROMIUM_BINARY, &st) != 0) GTEST_SKIP() << "no chromium at " CHROMIUM_BINARY;
    ASSERT_NE(defaultVersion(), "");
    dir_.MakeDir("run");
    table_ = dir_.Path("run/roost_v2_results.csv");
    ASSERT_NE(testing_support::WriteTable(table_, lines()), "");
    auto run = testing_support::Run({ROOST_REVIEW_BINARY, table_});
    ASSERT_EQ(run.status, 0) << run.err;
    page_ = dir_.Path("run/roost_review.html");
  }

  Value report(const std::string& hash) {
    auto dom = Headless(FileUrl(page_) + hash, kOptions);
    EXPECT_TRUE(dom) << dom.error().message;
    if (!dom) return {};
    auto parsed = SelfTestReport(*dom);
    EXPECT_TRUE(parsed) << parsed.error().message;
    if (!parsed) return {};
    EXPECT_EQ(Member(*parsed, "error").kind, base::json::Kind::kNull) << Member(*parsed, "error").text;
    return *parsed;
  }

  // What roost-review -summary writes for these lines.
  std::string commandLineSummary(const std::vector<Line>& table_lines) {
    const std::string table = dir_.Path("other.csv");
    const std::string out = dir_.Path("other_summary.csv");
    EXPECT_NE(testing_support::WriteTable(table, table_lines), "");
    auto run = testing_support::Run({ROOST_REVIEW_BINARY, "-summary", out, table});
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadWholeFile(out);
  }

  TempDir dir_;
  std::string table_, page_;
};

TEST_F(SurveyReport, SummaryFollowsCorrectionsAsTheCommandLineCountsThem) {
  const Value got = report("#survey-test;set:a1.bmp:Non-bat;set:d1.bmp:LT");
  const std::string written = ReadWholeFile(dir_.Path("run/roost_summary.csv"));
  EXPECT_EQ(Member(got, "summary").text, written);
  EXPECT_NE(written.find("\n(all folders),0,1,5,7,2,0,0,0,3,2,20,as classified\n"), std::string::npos)
      << written;

  std::vector<Line> fixed = lines();
  fixed[0][results::kCategory] = "Non-bat";
  fixed[14][results::kCategory] = "LT";
  const std::string corrected = commandLineSummary(fixed);
  ASSERT_EQ(Member(got, "steps").items.size(), 2u);
  EXPECT_EQ(Member(Member(got, "steps").items[1], "summary").text, corrected);
  EXPECT_NE(corrected.find("\ns1/n1,0,0,3,3,0,0,0,0,0,0,6,corrected\n"), std::string::npos)
      << corrected;
  EXPECT_NE(Member(got, "report").text.find("counts after corrections"), std::string::npos);

  // The folder filter shows one folder's cards, grouped as before.
  const Value& folders = Member(got, "folders");
  std::vector<std::string> options;
  for (const base::json::Member& m : folders.members) options.push_back(m.key);
  EXPECT_EQ(options, (std::vector<std::string>{"all folders", "(top folder) 1", "s1/n1 6",
                                               "s1/n2 7", "s2/n1 6"}));
  EXPECT_EQ(texts(Member(folders, "(top folder) 1")), (std::vector<std::string>{"e1.bmp"}));
  EXPECT_EQ(texts(Member(folders, "s1/n1 6")),
            (std::vector<std::string>{"a1.bmp", "a2.bmp", "a3.bmp", "a4.bmp", "b1.bmp", "b2.bmp"}));
  EXPECT_EQ(texts(Member(folders, "s2/n1 6")),
            (std::vector<std::string>{"b7.bmp", "d1.bmp", "d2.bmp", "c2.bmp", "c3.bmp", "x2.bmp"}));
}

// Where a file name stands in lines().
size_t tableIndex(const std::string& name) {
  const std::vector<Line> all = lines();
  for (size_t k = 0; k < all.size(); ++k) {
    if (all[k][results::kFilename] == name) return k;
  }
  return all.size();
}

// The strata of these lines and their members.
const std::map<std::string, std::set<std::string>> kStrata = {
    {"Both", {"e1.bmp"}},
    {"LT", {"a1.bmp", "a2.bmp", "a3.bmp", "a4.bmp", "a5.bmp"}},
    {"Non-bat", {"b1.bmp", "b2.bmp", "b3.bmp", "b4.bmp", "b5.bmp", "b6.bmp", "b7.bmp"}},
    {"Possible LT", {"d1.bmp", "d2.bmp"}},
    {"ST", {"c1.bmp", "c2.bmp", "c3.bmp"}},
};

// The worked example of docs/guide.md: three strata, reviewed samples.
constexpr char kExample[] =
    "[{\"name\":\"LT\",\"images\":200,\"found\":{\"LT\":17,\"Bat\":2,\"Non-bat\":1}},"
    "{\"name\":\"Non-bat\",\"images\":1000,\"found\":{\"Non-bat\":19,\"Bat\":1}},"
    "{\"name\":\"Possible LT\",\"images\":50,\"found\":{\"LT\":4,\"Bat\":3,\"Non-bat\":3}}]";

TEST_F(SurveyReport, AuditDrawsAgainFromItsSeedWalksTheSampleAndEstimates) {
  const Value got = report(std::string("#survey-test;draw:2:7;draw:2:7;draw:4:7;draw:2:8;walk;estimate:") +
                           review::EncodeSegment(kExample));
  const auto& steps = Member(got, "steps").items;
  ASSERT_EQ(steps.size(), 6u);
  auto sample = [&](size_t k) {
    std::map<std::string, std::vector<std::string>> out;
    for (const base::json::Member& m : Member(steps[k], "sample").members) out[m.key] = texts(m.value);
    return out;
  };
  // One stratum per predicted category, min(size, images) of its own images each.
  const auto first = sample(0);
  ASSERT_EQ(first.size(), kStrata.size());
  for (const auto& [name, members] : kStrata) {
    SCOPED_TRACE(name);
    const std::vector<std::string>& drawn = first.at(name);
    EXPECT_EQ(drawn.size(), std::min<size_t>(2, members.size()));
    EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()).size(), drawn.size());
    for (const std::string& n : drawn) EXPECT_TRUE(members.count(n)) << n;
    // A larger sample from the same seed keeps the smaller one's images first.
    const std::vector<std::string> larger = sample(2).at(name);
    EXPECT_EQ(larger.size(), std::min<size_t>(4, members.size()));
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), larger.begin()));
  }
  EXPECT_EQ(sample(1), first);   // the same seed draws the same sample
  EXPECT_NE(sample(3), first);   // another seed, another sample

  // The walk shows only the sample and goes through it in the order of the
  // screen: category by category, each in table order.
  const Value& walk = steps[4];
  std::vector<std::string> order;
  for (auto [name, drawn] : sample(3)) {
    std::sort(drawn.begin(), drawn.end(), [](const std::string& a, const std::string& b) {
      return tableIndex(a) < tableIndex(b);
    });
    order.insert(order.end(), drawn.begin(), drawn.end());
  }
  EXPECT_EQ(texts(Member(walk, "seen")), order);
  // (The cards far below the view are not in the document.)
  const std::vector<std::string> shown = texts(Member(walk, "shown"));
  EXPECT_GE(shown.size(), 5u);
  for (const std::string& n : shown) {
    EXPECT_NE(std::find(order.begin(), order.end(), n), order.end()) << n;
  }
  EXPECT_EQ(Member(walk, "progress").text, "audit: 9 of 9 reviewed, all done");
  EXPECT_EQ(Member(walk, "missing").items.size(), 0u);
  // Every definite category confirmed, both "Possible LT" images Non-bat.
  EXPECT_EQ(Member(walk, "audit").text,
            "\xEF\xBB\xBF"
            "Measure,Category,Images,Reviewed,Found,Estimate,Low 95%,High 95%,Sample size,Seed,For site,"
            "Interval\n"
            "precision,Both,1,1,1,1.000,0.207,1.000,2,8,,Wilson score 95 %\n"
            "precision,LT,5,2,2,1.000,0.342,1.000,2,8,,Wilson score 95 %\n"
            "precision,Non-bat,7,2,2,1.000,0.342,1.000,2,8,,Wilson score 95 %\n"
            "precision,Possible LT,2,2,,,,,2,8,,Wilson score 95 %\n"
            "precision,ST,3,2,2,1.000,0.342,1.000,2,8,,Wilson score 95 %\n"
            "count,LT,5,9,2,5.0,2.2,7.8,2,8,,stratified Agresti-Coull 95 %\n"
            "count,ST,3,9,2,3.0,2.0,5.8,2,8,,stratified Agresti-Coull 95 %\n"
            "count,Both,1,9,1,1.0,1.0,3.8,2,8,,stratified Agresti-Coull 95 %\n"
            "count,Bat,0,9,0,0.0,0.0,2.8,2,8,,stratified Agresti-Coull 95 %\n"
            "count,Non-bat,7,9,4,9.0,6.2,11.8,2,8,,stratified Agresti-Coull 95 %\n");

  // The worked example, by hand (z = 1.96):
  //   LT precision 17/20 = 0.85; Wilson: centre (0.85 + 0.09604) / 1.19208 = 0.79360,
  //   half 1.64419 * sqrt(0.006375 + 0.002401) = 0.15403 -> 0.6396 to 0.9476.
  //   LT count 200 * 17/20 + 1000 * 0/20 + 50 * 4/10 = 190; variance
  //   40000 * 0.9 * 0.0068701 + 1e6 * 0.98 * 0.0031069 + 2500 * 0.8 * 0.017684
  //   = 247.32 + 3044.8 + 35.37 = 3327.5; 190 -/+ 1.96 * 57.685 -> 76.94 to 303.06.
  const Value& estimate = Member(steps[5], "estimate");
  const Value& lt = Member(estimate, "precision").items[0];
  EXPECT_EQ(Member(lt, "name").text, "LT");
  EXPECT_NEAR(number(Member(lt, "share")), 0.85, 1e-12);
  EXPECT_NEAR(number(Member(lt, "interval").items[0]), 0.6396, 1e-4);
  EXPECT_NEAR(number(Member(lt, "interval").items[1]), 0.9476, 1e-4);
  EXPECT_NEAR(number(Member(Member(estimate, "precision").items[1], "share")), 0.95, 1e-12);
  EXPECT_EQ(Member(Member(estimate, "precision").items[2], "share").kind, base::json::Kind::kNull);
  struct Want {
    const char* name;
    double estimate, low, high;
  };
  const std::vector<Want> counts = {{"LT", 190, 76.94, 303.06},
                                    {"ST", 0, 0, 110.42},
                                    {"Both", 0, 0, 110.42},
                                    {"Bat", 85, 6, 218.79},  // at least the 6 Bat found
                                    {"Non-bat", 975, 841.86, 1108.14}};
  ASSERT_EQ(Member(estimate, "counts").items.size(), counts.size());
  for (size_t k = 0; k < counts.size(); ++k) {
    const Value& c = Member(estimate, "counts").items[k];
    SCOPED_TRACE(counts[k].name);
    EXPECT_EQ(Member(c, "name").text, counts[k].name);
    EXPECT_NEAR(number(Member(c, "estimate")), counts[k].estimate, 1e-9);
    EXPECT_NEAR(number(Member(c, "interval").items[0]), counts[k].low, 0.01);
    EXPECT_NEAR(number(Member(c, "interval").items[1]), counts[k].high, 0.01);
  }
}

// Keeping "Possible LT" on its cards (c) is no answer: the walk goes on
// past them, never says "all done", and lists them, each a link to its card;
// the estimates wait. Both cards are then given a category and it is done.
TEST_F(SurveyReport, AuditIsNotDoneWhileAPossibleCardKeepsItsCategory) {
  const Value got = report("#survey-test;draw:2:8;walk:" +
                           review::EncodeSegment("{\"s2/n1/d1.bmp\":\"keep\",\"s2/n1/d2.bmp\":\"keep\"}") +
                           ";walk:" + review::EncodeSegment("{\"s2/n1/d1.bmp\":\"LT\"}"));
  const auto& steps = Member(got, "steps").items;
  ASSERT_EQ(steps.size(), 3u);
  const Value& kept = steps[1];
  EXPECT_EQ(Member(kept, "progress").text, "audit: 7 of 9 reviewed, 2 still to give a category");
  const std::string why = ": kept as \"Possible LT\": give it LT, ST, Both, Bat or Non-bat";
  EXPECT_EQ(texts(Member(kept, "missing")), (std::vector<std::string>{"d1.bmp" + why, "d2.bmp" + why}));
  EXPECT_EQ(texts(Member(kept, "links")), (std::vector<std::string>{"s2/n1/d1.bmp", "s2/n1/d2.bmp"}));
  EXPECT_EQ(Member(kept, "followed").text, "d1.bmp");
  // No estimate while a stratum has no answer: the counts' cells are empty.
  EXPECT_NE(Member(kept, "audit").text.find("\nprecision,Possible LT,2,0,,,,,2,8,,Wilson score 95 %\n"), std::string::npos)
      << Member(kept, "audit").text;
  EXPECT_NE(Member(kept, "audit").text.find("\ncount,LT,5,7,2,,,,2,8,,stratified Agresti-Coull 95 %\n"), std::string::npos)
      << Member(kept, "audit").text;

  const Value& answered = steps[2];
  EXPECT_EQ(texts(Member(answered, "seen")), (std::vector<std::string>{"d1.bmp", "d2.bmp"}));
  EXPECT_EQ(Member(answered, "progress").text, "audit: 9 of 9 reviewed, all done");
  EXPECT_NE(Member(answered, "audit").text.find("\nprecision,Possible LT,2,2,,,,,2,8,,Wilson score 95 %\n"), std::string::npos);
}

// A report for a client: the title and facts typed on the page, totals per
// site, the sample drawn in every site apart with an estimate for each, and
// an audit CSV that names the table, the model and the dates, its typed
// cells neutralised for spreadsheets.
TEST_F(SurveyReport, ClientReportHasFactsSitesAndPerSiteEstimates) {
  const Value got = report("#survey-test;fact:title:" + review::EncodeSegment("Bat survey 2026") +
                           ";fact:project:" + review::EncodeSegment("=HYPERLINK(1)") +
                           ";fact:surveyor:" + review::EncodeSegment("A. N. Other") +
                           ";draw:2:8:site;walk;auditcsv;summarycsv");
  const auto& steps = Member(got, "steps").items;
  ASSERT_EQ(steps.size(), 7u);
  std::map<std::string, std::vector<std::string>> sample;
  for (const base::json::Member& m : Member(steps[3], "sample").members) sample[m.key] = texts(m.value);
  EXPECT_EQ(sample, (std::map<std::string, std::vector<std::string>>{
                        {"(top folder): Both", {"e1.bmp"}},
                        {"s1: LT", sample["s1: LT"]},
                        {"s1: Non-bat", sample["s1: Non-bat"]},
                        {"s1: ST", {"c1.bmp"}},
                        {"s2: Non-bat", {"b7.bmp"}},
                        {"s2: Possible LT", sample["s2: Possible LT"]},
                        {"s2: ST", sample["s2: ST"]}}));
  EXPECT_EQ(sample["s1: LT"].size(), 2u);
  EXPECT_EQ(sample["s2: Possible LT"].size(), 2u);
  EXPECT_EQ(Member(steps[4], "progress").text, "audit: 11 of 11 reviewed, all done");

  const std::string csv = Member(steps[5], "audit").text;
  const std::string facts_head =
      ",For site,Interval,Table,Model,Table written,Exported,Title,Project,Site,Detector,Surveyor,Dates\n";
  EXPECT_NE(csv.find(facts_head), std::string::npos) << csv;
  // Each site's own estimates: every LT of s1 confirmed, both "Possible LT"
  // of s2 found Non-bat beside its one Non-bat.
  for (const std::string& want : {std::string("\ncount,LT,5,5,2,5.0,"), std::string("\ncount,Non-bat,1,5,3,3.0,")}) {
    EXPECT_NE(csv.find(want), std::string::npos) << want << "\n" << csv;
  }
  EXPECT_NE(csv.find(",2,8,s1,stratified Agresti-Coull 95 %,roost_v2_results.csv," + defaultVersion() + ","),
            std::string::npos) << csv;
  EXPECT_NE(csv.find(",2,8,(all sites),Wilson score 95 %,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(" UTC,Bat survey 2026,'=HYPERLINK(1),,,A. N. Other,\n"), std::string::npos) << csv;

  // The summary file names the survey too, every row of it.
  const std::string summary = Member(steps[6], "summary").text;
  EXPECT_NE(summary.find(",Total,Categories,Title,Project,Site,Detector,Surveyor,Dates\n"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("\n(all folders),0,1,5,9,0,0,0,0,3,2,20,corrected,Bat survey 2026,'=HYPERLINK(1),,,A. N. Other,\n"), std::string::npos)
      << summary;

  const std::string printed = Member(got, "report").text;
  for (const char* want : {"Bat survey 2026", "Survey summary: roost_v2_results.csv", "Surveyor",
                           "A. N. Other", "s1/(all folders)", "s2/(all folders)", "Site s1", "Site s2",
                           "All sites", "Wilson", "images"}) {
    EXPECT_NE(printed.find(want), std::string::npos) << want << "\n" << printed;
  }
}

// The teach queue: unreviewed images near a threshold or whose outputs
// disagree come before clear ones, a folder with reviewed images yields to
// one without, reviewed images leave it, and the audit sample stays what
// its seed draws.
TEST_F(SurveyReport, TeachQueueRanksWhatWouldHelpRetrainingAndLeavesTheSampleRandom) {
  auto known = review::KnownModels("");
  ASSERT_TRUE(known);
  const nn::Meta& meta = known->front();
  char at_yes[16];
  std::snprintf(at_yes, sizeof at_yes, "%.3f", meta.Thresholds.at("LT")[1]);
  auto line = [&](std::string folder, std::string name, std::string category, std::string lt, std::string p_lt,
                  std::string bat, std::string p_bat) {
    return testing_support::Classified(std::move(folder), std::move(name), std::move(category), std::move(lt), "No",
                                       std::move(p_lt), "0.000", "w64", std::move(bat), std::move(p_bat),
                                       defaultVersion());
  };
  const std::vector<Line> table = {
      line("f1", "far.bmp", "LT", "Yes", "1.000", "Yes", "1.000"),
      line("f1", "near.bmp", "LT", "Yes", at_yes, "Yes", "1.000"),
      line("f1", "odd.bmp", "LT", "Yes", "1.000", "No", "0.000"),
      line("f1", "twin1.bmp", "LT", "Yes", "1.000", "Yes", "1.000"),
      line("f2", "twin2.bmp", "LT", "Yes", "1.000", "Yes", "1.000"),
  };
  ASSERT_NE(testing_support::WriteTable(table_, table), "");
  auto made = testing_support::Run({ROOST_REVIEW_BINARY, table_});
  ASSERT_EQ(made.status, 0) << made.err;
  const Value got = report("#survey-test;draw:1:3;teach;set:far.bmp:LT;set:odd.bmp:LT;teach;draw:1:3");
  const auto& steps = Member(got, "steps").items;
  ASSERT_EQ(steps.size(), 6u);
  const std::vector<std::string> first = texts(Member(steps[1], "queue"));
  ASSERT_EQ(first.size(), 5u);
  auto rank = [](const std::vector<std::string>& q, const std::string& n) {
    return std::find(q.begin(), q.end(), n) - q.begin();
  };
  EXPECT_LT(rank(first, "near.bmp"), rank(first, "far.bmp"));
  EXPECT_LT(rank(first, "odd.bmp"), rank(first, "far.bmp"));
  EXPECT_LT(rank(first, "near.bmp"), rank(first, "twin1.bmp"));
  EXPECT_EQ(texts(Member(steps[1], "shown")).size(), 5u);
  // The keys start at the queue's first card on the screen, not its best.
  EXPECT_EQ(Member(steps[1], "focused").text, texts(Member(steps[1], "shown"))[0]);
  EXPECT_EQ(Member(steps[4], "focused").text, "near.bmp");
  // far and odd reviewed: they leave the queue, and f1's twin yields to f2's.
  const std::vector<std::string> second = texts(Member(steps[4], "queue"));
  EXPECT_EQ(rank(second, "far.bmp"), static_cast<long>(second.size()));
  EXPECT_EQ(rank(second, "odd.bmp"), static_cast<long>(second.size()));
  EXPECT_LT(rank(second, "twin2.bmp"), rank(second, "twin1.bmp"));
  EXPECT_EQ(texts(Member(steps[4], "shown")), (std::vector<std::string>{"near.bmp", "twin1.bmp", "twin2.bmp"}));
  EXPECT_EQ(Member(steps[5], "sample").members.size(), Member(steps[0], "sample").members.size());
  for (size_t k = 0; k < Member(steps[0], "sample").members.size(); ++k) {
    EXPECT_EQ(texts(Member(steps[5], "sample").members[k].value), texts(Member(steps[0], "sample").members[k].value));
  }
}

// roost-review -compare OLD: the cards whose category changed since the
// older table, counted by pair, each with its old category.
TEST_F(SurveyReport, CompareShowsWhatChangedSinceTheOlderTable) {
  std::vector<Line> old = lines();
  old[0][results::kCategory] = "Non-bat";       // a1: Non-bat -> LT
  old[14][results::kCategory] = "Non-bat";      // d1: Non-bat -> Possible LT
  old[1][results::kCategory] = "Possible LT";   // b1: Possible LT -> Non-bat
  ASSERT_NE(testing_support::WriteTable(dir_.Path("run/old.csv"), old), "");
  auto made = testing_support::Run({ROOST_REVIEW_BINARY, "-compare", dir_.Path("run/old.csv"), table_});
  ASSERT_EQ(made.status, 0) << made.err;
  const Value got = report("#survey-test;compare");
  const auto& steps = Member(got, "steps").items;
  ASSERT_EQ(steps.size(), 1u);
  const Value& c = steps[0];
  std::vector<std::string> pairs;
  for (const Value& p : Member(c, "pairs").items) pairs.push_back(p.items[0].text + " " + p.items[1].text);
  EXPECT_EQ(pairs, (std::vector<std::string>{"Non-bat \xE2\x86\x92 LT 1", "Non-bat \xE2\x86\x92 Possible LT 1",
                                             "Possible LT \xE2\x86\x92 Non-bat 1"}));
  EXPECT_EQ(texts(Member(c, "shown")), (std::vector<std::string>{"a1.bmp", "b1.bmp", "d1.bmp"}));
  EXPECT_EQ(texts(Member(c, "notes")), (std::vector<std::string>{"was Non-bat in old.csv", "was Possible LT in old.csv",
                                                                 "was Non-bat in old.csv"}));
  EXPECT_NE(Member(c, "bar").text.find("changed since old.csv: 3 of 20 images"), std::string::npos)
      << Member(c, "bar").text;
}

std::string run(const std::vector<std::string>& argv) {
  auto result = testing_support::Run(argv);
  EXPECT_EQ(result.status, 0) << argv[0] << ": " << result.err;
  return result.out;
}

// The printed report: one page on either paper, with the summary, the
// model's thresholds and the audit's estimates, and none of the cards.
TEST_F(SurveyReport, PrintsOnOnePageOfA4OrLetter) {
  if (testing_support::Run({"pdftotext", "-v"}).status == 127) {
    GTEST_SKIP() << "no pdftotext (tools/install-browser-tools.sh installs poppler-utils)";
  }
  auto known = review::KnownModels("");
  ASSERT_TRUE(known);
  const nn::Meta& meta = known->front();
  char thresholds[160];
  std::snprintf(thresholds, sizeof thresholds, "LT Possible from %.3f, Yes from %.3f",
                meta.Thresholds.at("LT")[0], meta.Thresholds.at("LT")[1]);
  for (const std::string paper : {"A4", "letter"}) {
    SCOPED_TRACE(paper);
    const std::string pdf = dir_.Path("report-" + paper + ".pdf");
    auto printed = PrintToPdf(FileUrl(page_) + "#survey-test;draw:2:8;walk;paper=" + paper,
                              kOptions, pdf);
    ASSERT_TRUE(printed) << printed.error().message;
    const std::string info = run({"pdfinfo", pdf});
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find(paper == "A4" ? "(A4)" : "(letter)"), std::string::npos) << info;
    std::string text = run({"pdftotext", pdf, "-"});
    for (char& c : text) {
      if (c == '\n') c = ' ';
    }
    for (const std::string& want : std::vector<std::string>{
             "Survey summary: roost_v2_results.csv", "20 images in 4 folders", "Whole survey",
          "s1/n1", "s2/n1", "(top folder)", std::string(thresholds), "Audit",
          "Sample of 9 images (up to 2 per category, seed 8): 9 reviewed.", "Estimated count"}) {
      EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    }
    for (const char* absent : {"Export", "Draw again", "keys on a card", "a1.bmp"}) {
      EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
  }
}

}  // namespace
}  // namespace browser_test
