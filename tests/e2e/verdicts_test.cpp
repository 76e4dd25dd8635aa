// Verdicts, categories and probability texts, one run of a tiny model per
// case: its output biases set the three probabilities directly.
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

// Turns each entry of a table into one run of roost on a single image and checks the whole
// standard error and results file. An entry's biases and thresholds go into a weights file, the
// biases become probabilities through the logistic function, and the expected row and summary key
// follow from comparing those with the thresholds. Cases share no files, since each gets its own
// directory.
constexpr float kYes = 3;    // 0.953 against [0.25, 0.75]
constexpr float kMaybe = 0;  // 0.500
constexpr float kNo = -3;    // 0.047

struct Case {
  std::string name;
  std::array<float, 3> hb;
  // The pair is {no, yes}; an empty {} keeps the defaults, and naming only .lt or .st leaves the
  // others at theirs.
  Thresholds thresholds;
  std::string row;  // the line after ",a.bmp,"
  std::string summary_key;
};

TEST(VerdictsTest, Table) {
  const float nan = std::nanf("");
  // Computed rather than written as 0.731, because the boundary cases need the exact float the
  // threshold is compared with.
  const float p1 = Probability(1);  // 0.731
  // A probability at or above yes is Yes, one at or above no is Possible, and the rest are No. The
  // bat verdict is at least as strong as the LT and ST ones: "both" has Yes beside 0.047. NaN ends
  // up as Possible.
  const Case cases[] = {
      {"both", {kYes, kYes, kNo}, {}, "Both,Yes,Yes,0.953,0.953,w64,,tiny-1,Yes,0.047", "Both"},
      {"lt", {kYes, kMaybe, kNo}, {}, "LT,Yes,Possible,0.953,0.500,w64,,tiny-1,Yes,0.047", "LT"},
      {"st", {kMaybe, kYes, kNo}, {}, "ST,Possible,Yes,0.500,0.953,w64,,tiny-1,Yes,0.047", "ST"},
      {"bat", {kNo, kNo, kYes}, {}, "Bat,No,No,0.047,0.047,w64,,tiny-1,Yes,0.953", "Bat"},
      {"possible both", {kMaybe, kMaybe, kNo}, {},
       "Possible LT+ST,Possible,Possible,0.500,0.500,w64,,tiny-1,Possible,0.047",
       "Possible LT+ST"},
      {"possible lt", {kMaybe, kNo, kMaybe}, {},
       "Possible LT,Possible,No,0.500,0.047,w64,,tiny-1,Possible,0.500", "Possible LT"},
      {"possible st", {kNo, kMaybe, kNo}, {},
       "Possible ST,No,Possible,0.047,0.500,w64,,tiny-1,Possible,0.047", "Possible ST"},
      {"possible bat", {kNo, kNo, kMaybe}, {},
       "Possible bat,No,No,0.047,0.047,w64,,tiny-1,Possible,0.500", "Possible bat"},
      {"non-bat", {kNo, kNo, kNo}, {}, "Non-bat,No,No,0.047,0.047,w64,,tiny-1,No,0.047",
       "Non-bat"},
      {"p equal to yes", {1, kNo, kNo}, {.lt = {0.25f, p1}},
       "LT,Yes,No,0.731,0.047,w64,,tiny-1,Yes,0.047", "LT"},
      {"p equal to no", {1, kNo, kNo}, {.lt = {p1, 0.9f}},
       "Possible LT,Possible,No,0.731,0.047,w64,,tiny-1,Possible,0.047", "Possible LT"},
      {"p just below no", {1, kNo, kNo}, {.lt = {std::nextafter(p1, 1.0f), 0.9f}},
       "Non-bat,No,No,0.731,0.047,w64,,tiny-1,No,0.047", "Non-bat"},
      {"no equal to yes equal to p", {kNo, 1, kNo}, {.st = {p1, p1}},
       "ST,No,Yes,0.047,0.731,w64,,tiny-1,Yes,0.047", "ST"},
      {"not a number", {nan, nan, nan}, {},
       "Possible LT+ST,Possible,Possible,NaN,NaN,w64,,tiny-1,Possible,NaN", "Possible LT+ST"},
      // Exact ties of the third decimal go to the even digit. (No output bias
      // gives exactly 1/16; the table writer's own test covers that one.)
      {"ties", {BiasFor(0.5625f), BiasFor(0.4375f), BiasFor(0.3125f)}, {},
       "Possible LT+ST,Possible,Possible,0.562,0.438,w64,,tiny-1,Possible,0.312",
       "Possible LT+ST"},
      {"just below one", {kNo, kNo, 8}, {},
       "Bat,No,No,0.047,0.047,w64,,tiny-1,Yes,1.000", "Bat"},
      {"exactly one and zero", {200, -200, kNo}, {},
       "LT,Yes,No,1.000,0.000,w64,,tiny-1,Yes,0.047", "LT"},
  };
  // A tie is only a tie if the bias gives back exactly this value; one float off, 0.5625 could
  // print as 0.563 and the case would no longer test rounding to even.
  for (float tie : {0.5625f, 0.4375f, 0.3125f}) ASSERT_EQ(Probability(BiasFor(tie)), tie);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    dir.WriteFile("d/a.bmp", Image());
    dir.WriteFile("w", TinyWeights(c.hb, c.thresholds));
    const auto result = Roost({"-weights", "w", "d"}, {.cwd = dir.path()});
    // Status 0 holds for every verdict, Non-bat and NaN included.
    EXPECT_EQ(result.status, 0);
    char summary[64];
    std::snprintf(summary, sizeof summary, "  %-15s 1\n", c.summary_key.c_str());
    EXPECT_EQ(result.err,
              StartLine(1, "d") + "\r1/1\n" + summary + "wrote " + Native("d/roost_v2_results.csv") + "\n");
    EXPECT_EQ(testing_support::ReadWholeFile(dir.Path("d/roost_v2_results.csv")),
              std::string(kHeader) + ",a.bmp," + c.row + "\n");
  }
}

}  // namespace
}  // namespace e2e
