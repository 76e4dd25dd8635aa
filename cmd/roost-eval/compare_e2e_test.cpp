// roost-eval -baseline, the real binary: two models on one labelled table.
#include <gtest/gtest.h>

#include <string>

#include "default_model/weights.h"
#include "nn/model.h"
#include "nn/save.h"
#include "synth/bmp_writer.h"
#include "synth/synth.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the evaluator as a child process on 20 generated images and checks its exit status and
// report lines for three pairs of models: equal, worse than the baseline, and better than it.
TEST(Compare, SameReportAndGateAsTheTrainer) {
  testing_support::TempDir dir;
  synth::Options options;
  // Calls this loud lie above the 12 dB bound of the report's clear rows.
  options.min_snr_db = 18;
  options.min_steps = 40;
  options.max_steps = 120;
  std::string labels = "Folder,Filename,Category,SNR\n";
  for (int i = 0; i < 20; i++) {
    // Seed 5 and the index fix each image, so every run of the test sees the same table.
    const synth::Sample s = synth::Generate(5, static_cast<uint64_t>(i), options);
    const std::string name = "rec" + std::to_string(i) + ".bmp";
    dir.WriteFile("n/" + name, synth::EncodeEx7(s.steps, s.pixels, s.layout, s.noise_seed));
    // The Folder column holds "n", the directory the images were written to beside labels.csv.
    labels += "n," + name + "," + std::string(synth::CategoryName(s.category)) + "," +
              std::to_string(s.snr_db) + "\n";
  }
  const std::string table = dir.WriteFile("labels.csv", labels);
  // A model that calls everything "Non-bat": the default with its outputs
  // pushed far down.
  auto loaded = nn::Load(default_model::Weights());
  ASSERT_TRUE(loaded.has_value());
  nn::Weights deaf = loaded->weights();
  // The report's header prints this version, which lets the cases below tell which model stood on
  // which side.
  deaf.meta.Version = "deaf";
  for (float& b : deaf.hb) b = -40;
  const std::string deaf_path = dir.WriteFile("deaf.weights", nn::Save(deaf));

  struct Case {
    std::string weights, baseline;
    int status;
    std::vector<std::string> lines;
  };
  // A model against itself changes no row and passes with 0. The deaf model against the default
  // fails the gate with 3, and the same pair swapped passes, which shows that the gate depends on
  // the direction.
  const Case cases[] = {
      {"default", "default", 0,
       {"| figure | start: bat-tiny-v2-exp49-ep7 | new: bat-tiny-v2-exp49-ep7 |",
        "Rows whose category changes: 0 (0 now right, 0 now wrong)",
        "gate: passed, the new model is no worse on these rows"}},
      {deaf_path, "default", 3,
       {"| figure | start: bat-tiny-v2-exp49-ep7 | new: deaf |",
        "gate: failed, the new model is worse on these rows:"}},
      {"default", deaf_path, 0, {"| figure | start: deaf | new: bat-tiny-v2-exp49-ep7 |"}},
  };
  for (const Case& c : cases) {
    const auto r = testing_support::Run({ROOST_EVAL_BINARY, "-weights", c.weights, "-baseline",
                                         c.baseline, "-labels", table, "-threads", "2"});
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& line : c.lines) {
      // The added newline makes the expected text reach the end of its output line, so extra text
      // after it fails the test.
      EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("| clear rows (SNR ≥ 12 dB) in the right category |"),
              std::string::npos);
  }
}

}  // namespace
