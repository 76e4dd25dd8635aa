#include "train/compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/category.h"

namespace train {
namespace {

// Rows labelled label, the starting model giving before and the new one after.
void add(std::vector<JudgedRow>* rows, int count, const char* label, const char* before,
         const char* after, double snr = 20) {
  for (int i = 0; i < count; i++) {
    // Appended, not "r" + ...: GCC 12 warns falsely (-Wrestrict) on a
    // literal before a temporary string.
    std::string name = "r";
    name += std::to_string(rows->size());
    rows->push_back({name, label, snr, before, after});
  }
}

TEST(Gate, NeverWorseOnHeldOutRowsAndTheWorld) {
  struct Case {
    const char* what;
    int fixed, broken, noise_in, noise_out;  // rows that change
    int world_right_loss, world_noise_in;    // of 200 clear world images
    int set_in, set_out;                     // of the noise set's 500 clear images
    bool pass;
    std::vector<std::string> reasons;
  };
  const Case cases[] = {
      {"the same", 0, 0, 0, 0, 0, 0, 0, 0, true, {}},
      {"better", 3, 1, 0, 1, 0, 0, 0, 0, true, {}},
      // One row either way is no evidence: the split is within chance.
      {"one right less", 1, 2, 0, 0, 0, 0, 0, 0, true, {}},
      {"six broken, none mended", 0, 6, 0, 0, 0, 0, 0, 0, false,
       {"held-out rows now wrong outnumber those now right beyond chance: 6 against 0 (sign "
        "test p = 0.0313, below 0.05)"}},
      {"five broken, none mended", 0, 5, 0, 0, 0, 0, 0, 0, true, {}},  // p = 0.0625
      {"a noise taken for LT", 2, 0, 1, 0, 0, 0, 0, 0, false,
       {"held-out Non-bat rows put in LT, ST or Both rose from 1 to 2 of 10"}},
      {"world: one point lost", 1, 0, 0, 0, 2, 0, 0, 0, true, {}},
      {"world: more than a point lost", 1, 0, 0, 0, 3, 0, 0, 0, false,
       {"clear images of the synthetic world in the right category fell from 94.5% to 93.0%, "
        "more than 1.0 points"}},
      {"world: a noise taken for a target", 1, 0, 0, 0, 0, 1, 0, 0, false,
       {"1 of 101 clear Non-bat images of the synthetic world moved from Non-bat to LT, ST or "
        "Both"}},
      // The noise set counts, as the held-out rows do: others may come in
      // where as many of the start's go out.
      {"noise set: as many in as out", 1, 0, 0, 0, 0, 0, 2, 2, true, {}},
      {"noise set: one more in a target", 1, 0, 0, 0, 0, 0, 1, 0, false,
       {"clear Non-bat images of the synthetic noise set put in LT, ST or Both rose from 3 to 4 "
        "of 500"}},
      {"noise set and held-out rows: both mendable", 2, 0, 1, 0, 0, 0, 3, 1, false,
       {"held-out Non-bat rows put in LT, ST or Both rose from 1 to 2 of 10",
        "clear Non-bat images of the synthetic noise set put in LT, ST or Both rose from 3 to 5 "
        "of 500"}},
      {"noise set and the world lost", 1, 0, 0, 0, 3, 0, 1, 0, false,
       {"clear images of the synthetic world in the right category fell from 94.5% to 93.0%, "
        "more than 1.0 points",
        "clear Non-bat images of the synthetic noise set put in LT, ST or Both rose from 3 to 4 "
        "of 500"}},
  };
  for (const Case& c : cases) {
    // 40 held-out rows, 30 of them right under both models, 10 that change or not.
    std::vector<JudgedRow> rows;
    add(&rows, 22, "LT", "LT", "LT");
    add(&rows, 8, "Non-bat", "Non-bat", "Non-bat");
    add(&rows, c.fixed, "ST", "Possible ST", "ST");
    add(&rows, c.broken, "ST", "ST", "Bat");
    add(&rows, 1, "Non-bat", "ST", c.noise_out ? "Non-bat" : "ST");  // the old model's mistake
    add(&rows, c.noise_in, "Non-bat", "Non-bat", "LT");
    add(&rows, 40 - static_cast<int>(rows.size()), "Bat", "Bat", "Bat");
    // 200 clear world images: 190 right at the start, 100 of them noise.
    // Then one noise the starting model left doubtful, now in LT: it was no
    // "Non-bat" to begin with, so it never fails the gate.
    std::vector<JudgedRow> world;
    add(&world, 90, "LT", "LT", "LT");
    add(&world, 10, "LT", "Non-bat", "Non-bat");
    add(&world, c.world_right_loss, "LT", "LT", "Non-bat");
    add(&world, c.world_noise_in, "Non-bat", "Non-bat", "ST");
    add(&world, 100 - c.world_right_loss - c.world_noise_in, "Non-bat", "Non-bat", "Non-bat");
    add(&world, 1, "Non-bat", "Possible LT", "LT");

    // 500 clear noise images of the noise set, 3 in a target at the start,
    // and one faint image in a target that is not counted.
    std::vector<JudgedRow> noise;
    add(&noise, c.set_out, "Non-bat", "ST", "Possible ST");
    add(&noise, 3 - c.set_out, "Non-bat", "LT", "LT");
    add(&noise, c.set_in, "Non-bat", "Non-bat", "Both");
    add(&noise, 497 - c.set_in, "Non-bat", "Non-bat", "Non-bat");
    add(&noise, 1, "Non-bat", "Non-bat", "ST", 8);

    const Figures wa = Measure(world, false), wb = Measure(world, true);
    const Figures na = Measure(noise, false), nb = Measure(noise, true);
    const GateResult g = Gate(Measure(rows, false), Measure(rows, true), &wa, &wb, {}, &na, &nb);
    EXPECT_EQ(g.pass, c.pass) << c.what;
    EXPECT_EQ(g.reasons, c.reasons) << c.what;
    // Noise in targets alone, on the rows or the set, is what a stricter
    // "yes" level may mend.
    const bool set_noise = c.set_in > c.set_out;
    EXPECT_EQ(g.noise_only, (c.noise_in > 0 || set_noise) &&
                                c.reasons.size() == static_cast<size_t>(c.noise_in > 0) + set_noise)
        << c.what;
  }
}

// The evidence beside the verdict: the paired change with its test and
// interval, and the noise in targets of both models with theirs.
TEST(Gate, StatesTheEvidence) {
  std::vector<JudgedRow> rows;
  add(&rows, 6, "ST", "Bat", "ST");              // now right
  add(&rows, 1, "Non-bat", "Bat", "ST");         // still wrong, now a target: not counted
  add(&rows, 29, "Non-bat", "Non-bat", "Non-bat");
  const GateResult g = Gate(Measure(rows, false), Measure(rows, true), nullptr, nullptr);
  const std::vector<std::string> evidence = {
      "held-out rows whose category changes: 6 now right, 0 now wrong (now right: 100.0% (6 of "
      "6) [61.0–100.0] of them; sign test p = 0.0313)",
      "held-out Non-bat rows put in LT, ST or Both: start 0.0% (0 of 30) [0.0–11.4], new 3.3% "
      "(1 of 30) [0.6–16.7]",
  };
  EXPECT_EQ(g.evidence, evidence);
  EXPECT_FALSE(g.pass);
  EXPECT_TRUE(g.noise_only);
}

// The noise set's line counts the clear noise in targets and, which no
// rule watches, in "Bat"; noise left "Possible …" is in neither.
TEST(NoiseSetLine, CountsTargetsAndBat) {
  std::vector<JudgedRow> images;
  add(&images, 2, "Non-bat", "Non-bat", "ST");
  add(&images, 1, "Non-bat", "LT", "Both");
  add(&images, 3, "Non-bat", "Bat", "Bat");
  add(&images, 2, "Non-bat", "Non-bat", "Bat");
  add(&images, 1, "Non-bat", "Non-bat", "Possible bat");
  add(&images, 1, "Non-bat", "Non-bat", "Bat", 8);  // not clear
  EXPECT_EQ(NoiseSetLine(Measure(images, false), Measure(images, true), 12),
            "synthetic noise (12 images): clear Non-bat put in LT, ST or Both 1 → 3 of 9, in "
            "\"Bat\" 3 → 5");
}

TEST(CompareReport, FiguresIntervalsAndChanges) {
  std::vector<JudgedRow> rows;
  add(&rows, 8, "LT", "LT", "LT");
  add(&rows, 1, "LT", "Possible LT", "LT", 5);
  add(&rows, 1, "Non-bat", "Non-bat", "ST", 15);
  const std::string report = CompareReport(rows, "old-1", "new-1", 1);
  const char* const lines[] = {
      "| figure | start: old-1 | new: new-1 |",
      "| rows in the right category | 90.0% (9 of 10) [59.6–98.2] | 90.0% (9 of 10) "
      "[59.6–98.2] |",
      "| Non-bat rows put in LT, ST or Both | 0.0% (0 of 1) [0.0–79.3] | 100.0% (1 of 1) "
      "[20.7–100.0] |",
      "| clear rows (SNR ≥ 12 dB) in the right category | 100.0% (9 of 9) [70.1–100.0] | "
      "88.9% (8 of 9) [56.5–98.0] |",
      "| LT | 100.0% (8 of 8) [67.6–100.0] | 88.9% (8 of 9) [56.5–98.0] | 100.0% (9 of 9) "
      "[70.1–100.0] | 100.0% (9 of 9) [70.1–100.0] |",
      "| LT | 0 | 8 | 0 | 0 | 0 | 1 | 0 | 0 | 0 | 0 | 88.9% |",
      "Rows whose category changes: 2 (1 now right, 1 now wrong)",
      "| r8 | LT | Possible LT | LT | now right |",
      "| … 1 more | | | | |",
  };
  for (const char* line : lines) {
    EXPECT_NE(report.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << report;
  }
}

}  // namespace
}  // namespace train

namespace train {
namespace {

// The report's texts are the results library's, in its order.
TEST(CategoryTexts, AsTheResultsLibraryNamesThem) {
  for (size_t i = 0; i < kAllCategories.size(); i++) {
    EXPECT_EQ(results::Text(results::kCategories[i]), kAllCategories[i]);
  }
  for (size_t i = 0; i < kLabelCategories.size(); i++) {
    EXPECT_EQ(results::Text(results::kLabelCategories[i]), kLabelCategories[i]);
  }
}

}  // namespace
}  // namespace train
