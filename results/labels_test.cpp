/*
 * Feeds small tables to ParseLabels as text and to ReadLabels as temporary files, then compares
 * the labels, counts and notes that come out. expectRows checks paths and targets in row order;
 * the other fields are checked where a test is about them. The image files need not exist, because
 * reading labels only joins their paths.
 */
#include "results/labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/path.h"
#include "tests/support/temp_dir.h"

namespace results {
namespace {

// " LT " is accepted and "lt" is not: white space is trimmed, letter case counts. LT, ST and Both
// set the bat target too, and Non-bat has targets that are all false, which differs from having
// none.
TEST(TargetsOf, Categories) {
  const std::pair<const char*, std::optional<Targets>> cases[] = {
      {"LT", Targets{true, false, true}},       {"ST", Targets{false, true, true}},
      {"Both", Targets{true, true, true}},      {"Bat", Targets{false, false, true}},
      {"Non-bat", Targets{false, false, false}}, {" LT ", Targets{true, false, true}},
      {"Possible LT", std::nullopt}, {"Possible bat", std::nullopt},
      {"lt", std::nullopt},          {"", std::nullopt},
      {"Noise", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(TargetsOf(text), want) << text;
}

// What a test expects of one label, with the path written with "/" on each platform.
struct Row {
  std::string path;
  std::array<float, 3> targets;  // as Targets::Values gives them
};

// A path written with "/" the way the platform's path rules give it back.
std::string native(std::string path) {
  std::replace(path.begin(), path.end(), '/', base::kSeparator);
  return path;
}

void expectRows(const Labels& got, const std::vector<Row>& want) {
  // The sizes must match before the loop indexes got.items. A failed ASSERT leaves only this
  // helper, so the calling test still runs its remaining checks.
  ASSERT_EQ(got.items.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got.items[i].path, native(want[i].path)) << i;
    EXPECT_EQ(got.items[i].targets.Values(), want[i].targets) << i;
  }
}

TEST(ParseLabels, ResultsTableWithBomAndLf) {
  // The literal is split after the byte order mark because the F of "Folder" is a hex digit and
  // would be read as part of the \xBF escape.
  const std::string text =
      "\xEF\xBB\xBF" "Folder,Filename,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat\n"
      ",a.bmp,LT,Yes,No,0.990,0.010,w64,,m,Yes,0.995\n"
      "sub,\"b,1.bmp\",Both,Yes,Yes,0.9,0.9,h64,,m,Yes,0.9\n"
      "sub,c.bmp,Possible LT,Possible,No,0.6,0.0,w64,,m,Possible,0.7\n"
      ",bad.bmp,,,,,,,not an EX7 bat bmp: x,m,,\n";
  auto got = ParseLabels(text, "/data");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  // An empty Folder puts a.bmp directly in /data, and the quoted comma stays part of the file
  // name.
  expectRows(*got, {{"/data/a.bmp", {1, 0, 1}}, {"/data/sub/b,1.bmp", {1, 1, 1}}});
  EXPECT_EQ(got->possible, 1);
  // The unknown row is bad.bmp: a file that could not be read has an empty Category, which is no
  // category text.
  EXPECT_EQ(got->unknown, 1);
  EXPECT_EQ(SkipNote(*got),
            "skipped 2 rows: 1 with a \"Possible\" category, 1 with another category");
}

TEST(ParseLabels, AnyColumnOrderCrlfNoBom) {
  // Covers several CSV forms at once: a blank line between records, a doubled quote that stands
  // for one, a quoted leading space that stays in the file name, and a last record without a line
  // end.
  const std::string text =
      "SNR,Category,Filename,Folder\r\n"
      "3.5,Non-bat,\" lead.bmp\",x\r\n"
      "\r\n"
      "9,ST,\"q\"\"uote.bmp\",\r\n"
      "1,Bat,d.bmp,\"deep/er\"";
  auto got = ParseLabels(text, "");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  expectRows(*got, {{"x/ lead.bmp", {0, 0, 0}},
                    {"q\"uote.bmp", {0, 1, 1}},
                    {"deep/er/d.bmp", {0, 0, 1}}});
  EXPECT_EQ(got->possible + got->unknown, 0);
  EXPECT_EQ(SkipNote(*got), "");
}

// Records are counted from the header, so the first data row is record 2. The empty text and the
// unclosed quote also pass through the search for optional columns, which must stay silent and
// leave the message to the table reader.
TEST(ParseLabels, Refusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "labels: no header record"},
      {"Folder,Filename\n,a.bmp\n", "labels: no \"Category\" column"},
      {"Filename,Category\n", "labels: no \"Folder\" column"},
      {"Folder,Filename,Category\n,a.bmp\n", "labels: record 2 has 2 fields, want at least 3"},
      {"Folder,Filename,Category\n\"x", "labels: csv: record 2: quoted field has no closing quote"},
  };
  for (const auto& [text, message] : cases) {
    auto got = ParseLabels(text, "");
    // The error may be read only when there is no value, so this has to stop the test.
    ASSERT_FALSE(got.has_value()) << message;
    EXPECT_EQ(got.error().message, message);
  }
}

TEST(ReadLabels, PathsBesideTheFile) {
  testing_support::TempDir dir;
  const std::string path =
      dir.WriteFile("set/labels.csv", "Folder,Filename,Category\nnight1,a.bmp,ST\n");
  auto got = ReadLabels(path);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  // With no images folder given, the base is the folder of labels.csv, "set", and the row's Folder
  // is joined below it.
  expectRows(*got, {{base::Join(dir.Path("set"), "night1/a.bmp"), {0, 1, 1}}});

  auto missing = ReadLabels(dir.Path("none.csv"));
  ASSERT_FALSE(missing.has_value());
  // Only the file name is looked for, since the rest of the message can depend on the platform.
  EXPECT_NE(missing.error().message.find("none.csv"), std::string::npos);
}

}  // namespace
}  // namespace results

namespace results {
namespace {

// The review page's export: roost's columns, then "Reviewed" and "Note".
TEST(ParseLabels, ReviewedColumnKeepsWhatAPersonDecided) {
  // Of the six rows, a, b and d become labels, and the padded " corrected " of d is trimmed first.
  // c and f are left out as unreviewed, and e passes the review test but stops at its "Possible
  // LT" category.
  const std::string text =
      "\xEF\xBB\xBF" "Folder,Filename,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat,"
      "Reviewed,Note\n"
      "n1,a.bmp,LT,Yes,No,0.99,0.01,w64,,m,Yes,0.99,confirmed,\n"
      "n1,b.bmp,Non-bat,Yes,No,0.99,0.01,w64,,m,Yes,0.99,corrected,a click\n"
      "n1,c.bmp,ST,No,Yes,0.01,0.99,w64,,m,Yes,0.99,,\n"
      "n2,d.bmp,Bat,No,No,0.01,0.01,h64,,m,Yes,0.99, corrected ,\n"
      "n2,e.bmp,Possible LT,Possible,No,0.6,0.01,h64,,m,Possible,0.7,confirmed,\n"
      "n2,f.bmp,LT,Yes,No,0.99,0.01,w64,,m,Yes,0.99,maybe,\n";
  auto got = ParseLabels(text, "/d");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  // b.bmp has all targets 0 although its LT and Bat columns say Yes: the targets come from the
  // Category column alone.
  expectRows(*got, {{"/d/n1/a.bmp", {1, 0, 1}}, {"/d/n1/b.bmp", {0, 0, 0}},
                    {"/d/n2/d.bmp", {0, 0, 1}}});
  EXPECT_TRUE(got->reviewed_column);
  EXPECT_EQ(got->confirmed, 1);
  EXPECT_EQ(got->corrected, 2);
  EXPECT_EQ(got->unreviewed, 2);  // empty and "maybe"
  EXPECT_EQ(got->possible, 1);    // confirmed, but not a label
  // folder keeps the text of the column, while name joins with "/" on each platform, so neither
  // goes through native().
  EXPECT_EQ(got->items[0].folder, "n1");
  EXPECT_EQ(got->items[0].name, "n1/a.bmp");
  EXPECT_EQ(got->items[1].category, "Non-bat");
  EXPECT_EQ(ReviewNote(*got),
            "\"Reviewed\" column: training on the rows a person decided, 1 confirmed and 2 "
            "corrected; left out 2 unreviewed rows");

  // Without the column the table is taken whole, and the note says so.
  auto whole = ParseLabels("Folder,Filename,Category,SNR\n,a.bmp,LT,14.5\n,b.bmp,ST,x\n", "");
  ASSERT_TRUE(whole.has_value());
  EXPECT_FALSE(whole->reviewed_column);
  ASSERT_EQ(whole->items.size(), 2u);
  EXPECT_EQ(whole->items[0].snr_db, 14.5);
  // An SNR of "x" costs the row only that value; the row remains a label.
  EXPECT_TRUE(std::isnan(whole->items[1].snr_db));
  EXPECT_EQ(ReviewNote(*whole),
            "no \"Reviewed\" column: every row is taken as a label (2 rows)");
}

// A table written with roost -o elsewhere names its images relative to the
// folder roost read, which -images gives.
TEST(ReadLabels, ImagesFolderReplacesTheTablesOwn) {
  // The table lies in "out" and its images under "survey", so a path that still began with the
  // table's folder would fail here.
  testing_support::TempDir dir;
  const std::string path = dir.WriteFile("out/table.csv", "Folder,Filename,Category\nn1,a.bmp,ST\n");
  auto got = ReadLabels(path, dir.Path("survey"));
  ASSERT_TRUE(got.has_value()) << got.error().message;
  expectRows(*got, {{base::Join(dir.Path("survey"), "n1/a.bmp"), {0, 1, 1}}});
}

}  // namespace
}  // namespace results

namespace results {
namespace {

// roost-synth's loudness ladder: one scene at several levels. A table
// without SNR reads too (a reviewed table has none), and a field that is no
// number leaves the value unknown.
TEST(ParseLabels, SnrSceneAndLevelWhenPresent) {
  // The second row has a bad value in each optional column: "n/a", "x" and an empty field. Each
  // falls back by itself, and the row is still taken.
  auto ladder = ParseLabels(
      "Folder,Filename,Category,SNR,Scene,Level\n"
      "l,a.bmp,LT,14.5,7,30\n"
      "l,b.bmp,LT,n/a,x,\n",
      "");
  ASSERT_TRUE(ladder.has_value()) << ladder.error().message;
  ASSERT_EQ(ladder->items.size(), 2u);
  EXPECT_EQ(ladder->items[0].snr_db, 14.5);
  // Scene is compared as a whole number, having been read as a double and converted.
  EXPECT_EQ(ladder->items[0].scene, 7);
  EXPECT_EQ(ladder->items[0].level_db, 30);
  EXPECT_TRUE(std::isnan(ladder->items[1].snr_db));
  EXPECT_EQ(ladder->items[1].scene, std::nullopt);
  EXPECT_TRUE(std::isnan(ladder->items[1].level_db));

  // Without the optional columns the defaults of Label must remain, as no column index may be used
  // for them.
  auto plain = ParseLabels("Folder,Filename,Category\n,a.bmp,ST\n", "");
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  EXPECT_TRUE(std::isnan(plain->items[0].snr_db));
  EXPECT_EQ(plain->items[0].scene, std::nullopt);
}

}  // namespace
}  // namespace results
