/*
 * Checks the labels parser on text held in memory and on files in a temporary folder. Expected
 * paths are written with "/" and converted by native(), so the same tables serve on each platform.
 * Successful parses go through expectLabels, and refusals are compared by their message.
 */
#include "cmd/roost-eval/labels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/path.h"
#include "tests/support/temp_dir.h"

namespace evalmodel {
namespace {

// A path written with "/" the way the platform's path rules give it back.
std::string native(std::string path) {
  // Changes nothing where the separator is already "/".
  std::replace(path.begin(), path.end(), '/', base::kSeparator);
  return path;
}

struct Want {
  std::string path, name, label;
  double snr_db;
};

// The size check is an ASSERT, which leaves this helper on a mismatch, so the loop cannot index
// past the end of got. The last two checks hold that parsing leaves the probabilities and the
// category for a model to fill in.
void expectLabels(const std::vector<Labelled>& got, const std::vector<Want>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].path, native(want[i].path));
    EXPECT_EQ(got[i].item.name, native(want[i].name));
    EXPECT_EQ(got[i].item.label, want[i].label);
    EXPECT_EQ(got[i].item.snr_db, want[i].snr_db);
    EXPECT_TRUE(got[i].item.p.empty());
    EXPECT_EQ(got[i].item.category, "");
  }
}

// roost-synth's own form: byte-order mark, one folder per survey.
TEST(ParseLabels, GeneratorsForm) {
  // The byte-order mark is a literal of its own because a hex escape takes in every hex digit
  // after it: joined up, the F of "Folder" would become part of the last escape.
  auto got = ParseLabels(
      "\xEF\xBB\xBF" "Folder,Filename,Category,SNR\n"
      "survey-001,rec_000000.bmp,Both,6.7\n"
      "survey-001,rec_000001.bmp,Non-bat,-0.5\n"
      ",top.bmp,Bat,25\n",
      "/data/set");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  expectLabels(*got, {{"/data/set/survey-001/rec_000000.bmp", "survey-001/rec_000000.bmp", "Both", 6.7},
                      {"/data/set/survey-001/rec_000001.bmp", "survey-001/rec_000001.bmp", "Non-bat", -0.5},
                      {"/data/set/top.bmp", "top.bmp", "Bat", 25}});
}

// As a spreadsheet may save it: columns moved and added, quoted names with
// commas and quotes, CRLF, blank lines; an SNR that is no number reads as 0.
TEST(ParseLabels, SpreadsheetsForm) {
  // The empty folder must not put a separator before the path, and the space before "lead.bmp"
  // must survive as part of the name.
  auto got = ParseLabels(
      "Note,SNR,Category,Filename,Folder\r\n"
      "x,12.5,LT,\"a,b.bmp\",\"deep/er\"\r\n"
      "\r\n"
      ",,ST,\"q\"\"uote.bmp\",\r\n"
      ",n/a,Possible LT, lead.bmp,sub\r\n",
      "");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  expectLabels(*got, {{"deep/er/a,b.bmp", "deep/er/a,b.bmp", "LT", 12.5},
                      {"q\"uote.bmp", "q\"uote.bmp", "ST", 0},
                      {"sub/ lead.bmp", "sub/ lead.bmp", "Possible LT", 0}});
}

TEST(ParseLabels, Refusals) {
  // The header counts as record 1, so the first data line is reported as record 2.
  const std::pair<std::string, std::string> cases[] = {
      {"", "no header record"},
      {"Folder,Filename,Category\n,a.bmp,LT\n", "no \"SNR\" column"},
      {"Folder,Filename,Category,SNR\n,a.bmp,LT\n", "record 2 has 3 fields, want at least 4"},
      {"Folder,Filename,Category,SNR\n,\"a.bmp", "csv: record 2: quoted field has no closing quote"},
  };
  for (const auto& [text, message] : cases) {
    auto got = ParseLabels(text, "");
    ASSERT_FALSE(got.has_value()) << message;
    EXPECT_EQ(got.error().message, message);
  }
}

TEST(ReadLabels, ImagesBesideTheFile) {
  testing_support::TempDir dir;
  const std::string path =
      dir.WriteFile("set/labels.csv", "Folder,Filename,Category,SNR\nnight1,a.bmp,ST,9\n");
  auto got = ReadLabels(path);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  expectLabels(*got, {{base::Join(dir.Path("set"), "night1/a.bmp"), "night1/a.bmp", "ST", 9}});

  const std::string bare = dir.WriteFile("labels.csv", "Folder,Filename\n");
  // Both Category and SNR are missing here; the message names Category, which comes first in
  // kColumns.
  EXPECT_EQ(ReadLabels(bare).error().message, bare + ": no \"Category\" column");
  auto missing = ReadLabels(dir.Path("none.csv"));
  ASSERT_FALSE(missing.has_value());
  // Just the start is compared, since the reason after the path is the system's own wording.
  EXPECT_TRUE(missing.error().message.starts_with("open " + dir.Path("none.csv") + ": "))
      << missing.error().message;
}

}  // namespace
}  // namespace evalmodel
