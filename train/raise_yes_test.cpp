/*
 * Checks the raised levels and the exact report lines on small hand-made score tables. The first
 * test raises over held-out noise alone, the second over a separate noise set, and the third adds
 * synthetic world images to the cost. Scores are listed in the order LT, ST, Bat, and the shared
 * header gives the starting levels, so each expected raise can be worked out by hand.
 */
#include "train/raise_yes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace train {
namespace {

// The second number of each pair is the "yes" level, the one that RaiseYesLevels moves: 0.95 for
// LT and 0.6 for ST at the start.
nn::Meta meta() {
  nn::Meta m;
  m.Outputs = {"LT", "ST", "Bat"};
  m.Thresholds = {{"LT", {0.4f, 0.95f}}, {"ST", {0.05f, 0.6f}}, {"Bat", {0.3f, 0.9f}}};
  return m;
}

// Held-out noise the new model put in a target, and the calls whose "Yes" a
// stricter level would cost.
TEST(RaiseYesLevels, TheCheapestRaiseUntilNoiseIsBackToTheStart) {
  struct Case {
    const char* what;
    std::vector<ScoredRow> rows;
    int64_t allowed;
    // False where no permitted level removes the noise; the levels and lines of that case are then
    // not compared.
    bool mended;
    float lt_yes, st_yes;             // the levels after
    std::vector<std::string> lines;
  };
  // Expected levels are built with the same nextafter step as the code's, so they can be compared
  // for exact equality.
  const float above_07 = std::nextafter(0.7f, 1.0f), above_097 = std::nextafter(0.97f, 1.0f);
  // In the first case the noise says "Yes" only to ST, at 0.7. The three rows labelled with ST,
  // the Both row among them, score 0.65, 0.8 and 0.9, so one is lost: 33.3 points. In the third,
  // LT goes first because 0.99 stays above 0.97 and nothing is lost; the row is still in a target,
  // so ST follows and loses its 0.65.
  const Case cases[] = {
      {"ST takes a noise; one of three ST calls lies below it",
       {{"Non-bat", {0.1f, 0.7f, 0.95f}}, {"ST", {0.1f, 0.65f, 0.95f}},
        {"ST", {0.1f, 0.8f, 0.95f}}, {"Both", {0.96f, 0.9f, 0.99f}}},
       0, true, 0.95f, above_07,
       {"ST: \"yes\" level 0.6 -> 0.7; held-out rows labelled with ST given \"Yes\" 3 -> 2 of 3 "
        "(recall given up: 33.3 points)"}},
      {"no more than the start's noise: nothing raised",
       {{"Non-bat", {0.1f, 0.7f, 0.95f}}, {"ST", {0.1f, 0.65f, 0.95f}}}, 1, true, 0.95f, 0.6f,
       {}},
      {"a noise in Both: LT costs nothing, ST one call; both must go up",
       {{"Non-bat", {0.97f, 0.7f, 0.99f}}, {"ST", {0.1f, 0.65f, 0.95f}},
        {"LT", {0.99f, 0.1f, 0.99f}}},
       0, true, above_097, above_07,
       {"LT: \"yes\" level 0.95 -> 0.97; held-out rows labelled with LT given \"Yes\" 1 -> 1 of 1 "
        "(recall given up: 0.0 points)",
        "ST: \"yes\" level 0.6 -> 0.7; held-out rows labelled with ST given \"Yes\" 1 -> 0 of 1 "
        "(recall given up: 100.0 points)"}},
      {"a noise scored at the top: no level below 1 mends it",
       {{"Non-bat", {0.1f, 0.9999999f, 0.99f}}}, 0, false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    const auto raised = RaiseYesLevels(meta(), c.rows, c.allowed);
    ASSERT_EQ(raised.has_value(), c.mended) << c.what;
    if (!raised) continue;
    EXPECT_EQ(raised->meta.Thresholds.at("LT")[1], c.lt_yes) << c.what;
    EXPECT_EQ(raised->meta.Thresholds.at("ST")[1], c.st_yes) << c.what;
    // Bat's whole pair must stay as it was, since only LT and ST may be raised.
    EXPECT_EQ(raised->meta.Thresholds.at("Bat"), meta().Thresholds.at("Bat")) << c.what;
    EXPECT_EQ(raised->lines, c.lines) << c.what;
  }
}

// The synthetic noise set: its images are raised over as the held-out
// noise rows are, but only the held-out calls count as the cost.
TEST(RaiseYesLevels, TheNoiseSetToo) {
  struct Case {
    const char* what;
    std::vector<ScoredRow> noise;
    int64_t noise_allowed;
    float lt_yes, st_yes;
    std::vector<std::string> lines;
  };
  // The noise row here scores 0.1 throughout and is in no target, so the held-out limit of 0 is
  // met from the start and only the noise set drives the raises.
  const std::vector<ScoredRow> rows = {{"Non-bat", {0.1f, 0.1f, 0.1f}},
                                       {"ST", {0.1f, 0.65f, 0.95f}},
                                       {"ST", {0.1f, 0.8f, 0.95f}},
                                       {"LT", {0.99f, 0.1f, 0.95f}}};
  const float above_07 = std::nextafter(0.7f, 1.0f), above_075 = std::nextafter(0.75f, 1.0f);
  const float above_096 = std::nextafter(0.96f, 1.0f);
  // With noise at 0.7 and 0.75, either raise would lose the ST row at 0.65, so the tie goes to the
  // lower level. One noise image is then left, which is enough when one is allowed. When none is,
  // a second round goes above 0.75 and loses nothing more, as the other ST row scores 0.8; the
  // line still reads from 0.6, the level at the start.
  const Case cases[] = {
      {"within the start's count: nothing raised",
       {{"Non-bat", {0.1f, 0.7f, 0.95f}}, {"Non-bat", {0.1f, 0.1f, 0.1f}}}, 1, 0.95f, 0.6f, {}},
      {"two in ST, one allowed: the lower one stays",
       {{"Non-bat", {0.1f, 0.7f, 0.95f}}, {"Non-bat", {0.1f, 0.75f, 0.95f}}}, 1, 0.95f,
       above_07,
       {"ST: \"yes\" level 0.6 -> 0.7; held-out rows labelled with ST given \"Yes\" 2 -> 1 of 2 "
        "(recall given up: 50.0 points)"}},
      {"both out: above the higher one",
       {{"Non-bat", {0.1f, 0.7f, 0.95f}}, {"Non-bat", {0.1f, 0.75f, 0.95f}}}, 0, 0.95f,
       above_075,
       {"ST: \"yes\" level 0.6 -> 0.75; held-out rows labelled with ST given \"Yes\" 2 -> 1 of "
        "2 (recall given up: 50.0 points)"}},
      {"in LT: raised above it, and the LT call keeps its \"Yes\"",
       {{"Non-bat", {0.96f, 0.1f, 0.95f}}}, 0, above_096, 0.6f,
       {"LT: \"yes\" level 0.95 -> 0.96; held-out rows labelled with LT given \"Yes\" 1 -> 1 of "
        "1 (recall given up: 0.0 points)"}},
  };
  for (const Case& c : cases) {
    const auto raised = RaiseYesLevels(meta(), rows, 0, c.noise, c.noise_allowed);
    // Every case here can be mended, so a missing result ends the test before it is dereferenced.
    ASSERT_TRUE(raised.has_value()) << c.what;
    EXPECT_EQ(raised->meta.Thresholds.at("LT")[1], c.lt_yes) << c.what;
    EXPECT_EQ(raised->meta.Thresholds.at("ST")[1], c.st_yes) << c.what;
    EXPECT_EQ(raised->lines, c.lines) << c.what;
  }
}


// With few held-out rows of an output a raise of its level looks free; the
// synthetic world's labelled images are counted with them, so it is not.
TEST(RaiseYesLevels, TheWorldsCallsCountInTheCost) {
  struct Case {
    const char* what;
    std::vector<ScoredRow> world;
    float lt_yes, st_yes;
    std::vector<std::string> lines;
  };
  // One noise image in LT, one in ST, one of them allowed; no held-out row
  // is labelled LT, and one of the two ST rows lies below the ST noise.
  const std::vector<ScoredRow> rows = {{"Non-bat", {0.1f, 0.1f, 0.1f}},
                                       {"ST", {0.1f, 0.65f, 0.95f}},
                                       {"ST", {0.1f, 0.8f, 0.95f}}};
  // The first image can be removed only by raising LT, the second only by raising ST. With one
  // allowed, a single raise is enough, and the level that moved shows which was judged cheaper.
  const std::vector<ScoredRow> noise = {{"Non-bat", {0.97f, 0.1f, 0.95f}},
                                        {"Non-bat", {0.1f, 0.7f, 0.95f}}};
  const float above_07 = std::nextafter(0.7f, 1.0f), above_097 = std::nextafter(0.97f, 1.0f);
  // No held-out row is labelled with LT, so this line also covers the share of an empty group.
  const std::string lt_free =
      "LT: \"yes\" level 0.95 -> 0.97; held-out rows labelled with LT given \"Yes\" 0 -> 0 of 0 "
      "(recall given up: 0.0 points)";
  // On the rows alone LT's raise costs 0 and ST's costs 1, the row at 0.65. In the second case
  // three world images labelled with LT score 0.96, making it 3 against 1, so ST is raised. In the
  // third it is 1 for LT against 1 + 2 for ST, so LT is. In the last both cost 1, and ST wins
  // because 0.7 is below 0.97.
  const Case cases[] = {
      {"no world: LT's raise is free on the rows", {}, above_097, 0.6f, {lt_free}},
      {"the world's LT calls lie below the noise: ST's raise is cheaper",
       {{"LT", {0.96f, 0.1f, 0.9f}}, {"LT", {0.96f, 0.1f, 0.9f}}, {"Both", {0.96f, 0.9f, 0.9f}}},
       0.95f, above_07,
       {"ST: \"yes\" level 0.6 -> 0.7; held-out rows labelled with ST given \"Yes\" 2 -> 1 of 2 "
        "(recall given up: 50.0 points); synthetic world's images labelled with ST given \"Yes\" "
        "1 -> 1 of 1 (recall given up: 0.0 points)"}},
      {"the world's ST calls cost more than its one LT call",
       {{"LT", {0.96f, 0.1f, 0.9f}}, {"ST", {0.1f, 0.65f, 0.9f}}, {"ST", {0.1f, 0.68f, 0.9f}}},
       above_097, 0.6f,
       {lt_free +
        "; synthetic world's images labelled with LT given \"Yes\" 1 -> 0 of 1 (recall given "
        "up: 100.0 points)"}},
      {"a tie, one image lost either way: the lower level",
       {{"LT", {0.96f, 0.1f, 0.9f}}}, 0.95f, above_07,
       {"ST: \"yes\" level 0.6 -> 0.7; held-out rows labelled with ST given \"Yes\" 2 -> 1 of 2 "
        "(recall given up: 50.0 points); synthetic world's images labelled with ST given \"Yes\" "
        "0 -> 0 of 0 (recall given up: 0.0 points)"}},
  };
  for (const Case& c : cases) {
    // The 0 is for the held-out rows and the 1 for the noise set; the world's images add to the
    // cost but are not counted as noise.
    const auto raised = RaiseYesLevels(meta(), rows, 0, noise, 1, c.world);
    ASSERT_TRUE(raised.has_value()) << c.what;
    EXPECT_EQ(raised->meta.Thresholds.at("LT")[1], c.lt_yes) << c.what;
    EXPECT_EQ(raised->meta.Thresholds.at("ST")[1], c.st_yes) << c.what;
    EXPECT_EQ(raised->lines, c.lines) << c.what;
  }
}

}  // namespace
}  // namespace train
