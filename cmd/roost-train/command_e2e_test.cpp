// roost-train as a user runs it: the real binary on images and review
// exports written here, the compiled-in model as the start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/fs.h"
#include "default_model/weights.h"
#include "nn/model.h"
#include "nn/save.h"
#include "synth/bmp_writer.h"
#include "synth/synth.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "train/checkpoint.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::RunResult;

RunResult train(std::vector<std::string> args) {
  args.insert(args.begin(), ROOST_TRAIN_BINARY);
  RunResult r = testing_support::Run(args);
  EXPECT_EQ(r.out, "");  // everything goes to standard error
  return r;
}

// The version in a weights file's header; "" when it does not load.
std::string versionOf(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  auto model = nn::Load({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  return model ? model->meta().Version : "";
}

// 60 clear synthetic images in five nights below survey/, and a review
// export naming them: all confirmed but the last five, left unreviewed.
class Survey : public ::testing::Test {
 protected:
  void SetUp() override {
    synth::Options options;
    options.min_snr_db = 18;
    options.min_steps = 40;
    options.max_steps = 120;
    std::string table =
        "\xEF\xBB\xBF" "Folder,Filename,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat,"
        "Reviewed,Note\n";
    for (int i = 0; i < 60; i++) {
      const synth::Sample s = synth::Generate(11, static_cast<uint64_t>(i), options);
      const std::string folder = "night" + std::to_string(i % 5);
      const std::string name = "rec" + std::to_string(i) + ".bmp";
      dir_.WriteFile("survey/" + folder + "/" + name,
                     synth::EncodeEx7(s.steps, s.pixels, s.layout, s.noise_seed));
      table += folder + "," + name + "," + std::string(synth::CategoryName(s.category)) +
               ",,,,,w64,,m,,," + (i < 55 ? "confirmed" : "") + ",\n";
    }
    beside_ = dir_.WriteFile("survey/review.csv", table);
    elsewhere_ = dir_.WriteFile("tables/review.csv", table);
  }
  testing_support::TempDir dir_;
  std::string beside_, elsewhere_;
};

// One held-out split (-folds 1), unless a test is of the folds.
const std::vector<std::string> kQuick = {"-threads", "4", "-world", "0", "-rehearse", "0",
                                         "-folds", "1"};
// An epoch that is kept whatever it does, and no gate: a model that differs
// from the start and is written.
const std::vector<std::string> kLearn = {"-threads", "4", "-world", "0", "-rehearse", "0",
                                         "-folds", "1", "-epochs", "1", "-patience", "0",
                                         "-gate", "off"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST_F(Survey, GateRefusesAWorseModelUnlessToldOtherwise) {
  // A learning rate of 1 wrecks the model; without early stopping or the
  // pull back to the start it is kept.
  const std::vector<std::string> wreck =
      with(kQuick, {"-lr", "1", "-epochs", "2", "-patience", "0", "-anchor", "0"});
  const std::string out = dir_.Path("worse.weights");
  RunResult r = train(with({"-labels", beside_, "-o", out}, wreck));
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("gate: failed, the new model is worse than the starting one:\n  "
                       "held-out rows now wrong outnumber those now right beyond chance: "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\nheld-out rows whose category changes: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("roost-train: not written: " + out), std::string::npos) << r.err;
  EXPECT_FALSE(base::Stat(out).has_value());

  r = train(with({"-labels", beside_, "-o", out, "-gate", "off"}, wreck));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("wrote " + out + " (version worse, written past the gate)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(versionOf(out), "worse");
}

TEST_F(Survey, ReviewedRowsHeldOutByNightAndVersions) {
  struct Case {
    std::vector<std::string> extra;
    std::string out, version;
  };
  const Case cases[] = {
      {{}, "night-2.weights", "night-2"},              // named after the file
      {{"-version", "site-a"}, "x.weights", "site-a"},  // or as told
      {{}, "bat-tiny-v2-exp49-ep7.weights", "bat-tiny-v2-exp49-ep7-retrained"},
  };
  for (const Case& c : cases) {
    const std::string out = dir_.Path(c.out);
    RunResult r = train(with(with({"-labels", beside_, "-o", out}, kLearn), c.extra));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(versionOf(out), c.version);
    EXPECT_NE(r.err.find("roost-train: \"Reviewed\" column: training on the rows a person "
                         "decided, 55 confirmed and 0 corrected; left out 5 unreviewed rows\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" rows held out to judge the models on (whole folders, "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\ngate: "), std::string::npos) << r.err;
  }
}

// The gate's synthetic images: the world and the noise set, a few of each
// here; none at all with -world 0.
TEST_F(Survey, JudgedOnTheWorldAndItsNoiseSet) {
  const std::string out = dir_.Path("n.weights");
  RunResult r = train(with(with({"-labels", beside_, "-o", out}, kLearn),
                           {"-world", "40", "-world-noise", "300"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\nsynthetic world (40 images): clear images right "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\nsynthetic noise (300 images): clear Non-bat put in LT, ST or Both "),
            std::string::npos)
      << r.err;
  r = train(with({"-labels", beside_, "-o", out}, kLearn));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("\nsynthetic "), std::string::npos) << r.err;
}

// -keep-header on: the new file starts with the template's own header
// bytes, from a weights file or a JSON header alike.
TEST_F(Survey, KeepHeaderKeepsTheTemplatesBytes) {
  const auto bytes = default_model::Weights();
  const std::string model(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  uint32_t length = 0;
  std::memcpy(&length, model.data() + 6, 4);
  const std::string weights_template = dir_.WriteFile("default.weights", model);
  const std::string json_template = dir_.WriteFile("default.json", model.substr(10, length));
  // The thresholds fitted onto the header's: the output layer changes, the
  // header stays.
  const std::vector<std::string> same =
      with(kQuick, {"-init", "default", "-epochs", "0", "-thresholds", "fit", "-val", "0.5"});
  for (const std::string& tmpl : {weights_template, json_template}) {
    const std::string out = dir_.Path("kept.weights");
    RunResult r = train(with({"-labels", beside_, "-o", out, "-template", tmpl, "-keep-header",
                              "on", "-gate", "off"}, same));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string kept = ReadWholeFile(out);
    EXPECT_EQ(kept.substr(0, 10 + length), model.substr(0, 10 + length)) << tmpl;
    EXPECT_EQ(kept.size(), model.size()) << tmpl;
    EXPECT_NE(kept, model) << tmpl;
  }
  const std::string out = dir_.Path("new.weights");
  RunResult r = train(with({"-labels", beside_, "-o", out, "-template", weights_template,
                            "-gate", "off"}, same));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(versionOf(out), "new");

  struct Refusal {
    std::vector<std::string> extra;
    std::string message;
  };
  const Refusal refusals[] = {
      {{"-keep-header", "on"}, "roost-train: -keep-header needs -template\n"},
      {{"-template", weights_template, "-keep-header", "on", "-version", "x"},
       "roost-train: -keep-header keeps the template's version bat-tiny-v2-exp49-ep7; leave out "
       "-version\n"},
  };
  for (const Refusal& c : refusals) {
    RunResult refused = train(with(with({"-labels", beside_, "-o", out}, same), c.extra));
    EXPECT_EQ(refused.status, 1) << c.message;
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
  }
  RunResult chosen = train(with(with({"-labels", beside_, "-o", dir_.Path("c.weights"),
                                      "-template", weights_template, "-keep-header", "on"},
                                     kQuick),
                                {"-init", "default", "-epochs", "0", "-thresholds", "choose"}));
  EXPECT_EQ(chosen.status, 1);
  EXPECT_NE(chosen.err.find("roost-train: -keep-header: the new model's thresholds differ from "
                            "the template's"),
            std::string::npos)
      << chosen.err;
  EXPECT_FALSE(base::Stat(dir_.Path("c.weights")).has_value());
}

// The default model's weights, changed by change, as a file's bytes.
std::string changedDefault(const std::function<void(nn::Weights*)>& change) {
  auto model = nn::Load(default_model::Weights());
  EXPECT_TRUE(model.has_value());
  nn::Weights w = model->weights();
  change(&w);
  return nn::Save(w);
}

// What the trainer refuses before it trains: a model or checkpoint it cannot
// trust, labels that contradict each other, a version no table should
// carry, and a run that cannot fit in the memory it may have. Each is one
// line, status 1 and no weights.
TEST_F(Survey, RefusesWhatItCannotTrainOn) {
  const std::vector<std::string> run =
      with(kQuick, {"-epochs", "2", "-patience", "0", "-gate", "off", "-version", "c"});
  const std::string out = dir_.Path("out.weights");
  // A checkpoint of this run, left by a run that could not write its model.
  const std::string made = dir_.Path("made.checkpoint");
  ASSERT_EQ(train(with({"-labels", beside_, "-o", dir_.Path("none/o.weights"), "-checkpoint", made},
                       run)).status,
            1);
  const std::string written = ReadWholeFile(made);
  auto checkpoint = [&](const std::string& name, const std::function<void(train::Checkpoint*)>& change) {
    auto c = train::DecodeCheckpoint(written);
    EXPECT_TRUE(c.has_value());
    change(&*c);
    return dir_.WriteFile(name, train::EncodeCheckpoint(*c));
  };
  std::string flipped = written;
  flipped[100] ^= 1;
  const std::string nan_model = dir_.WriteFile(
      "nan.weights", changedDefault([](nn::Weights* w) { w->convs[0].w[3] = std::nanf(""); }));
  const std::string flat_model =
      dir_.WriteFile("flat.weights", changedDefault([](nn::Weights* w) { w->meta.Scale = 0; }));
  const std::string epoch = checkpoint("epoch.checkpoint", [](train::Checkpoint* c) { c->epoch = -5; });
  const std::string order = checkpoint("order.checkpoint", [](train::Checkpoint* c) { c->order[0] = 1 << 30; });
  const std::string nan_checkpoint =
      checkpoint("nan.checkpoint", [](train::Checkpoint* c) { c->params[7] = std::nanf(""); });
  const std::string damaged = dir_.WriteFile("damaged.checkpoint", flipped);
  // The fixture's table with its first image labelled again, as noise.
  std::string table = ReadWholeFile(beside_);
  const size_t first = table.find("night0,rec0.bmp,");
  const std::string first_row = table.substr(first, table.find('\n', first) - first);
  const std::string relabelled = dir_.WriteFile(
      "survey/contradicts.csv", table + "night0,rec0.bmp,Non-bat,,,,,w64,,m,,,corrected,\n");
  ASSERT_EQ(first_row.find(",Non-bat,"), std::string::npos) << first_row;
  const std::string label = first_row.substr(16, first_row.find(',', 16) - 16);

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"a NaN weight", {"-labels", beside_, "-init", nan_model},
       "roost-train: -init " + nan_model +
           ": convolution 1 weight[3] is NaN; training needs finite weights\n"},
      {"scale 0", {"-labels", beside_, "-init", flat_model},
       "roost-train: -init " + flat_model + ": scale 0; training needs a finite scale above 0\n"},
      {"a checkpoint's epoch", {"-labels", beside_, "-checkpoint", epoch},
       "roost-train: " + epoch + ": damaged checkpoint: epoch -5 is outside 1 to 2; delete it "
       "to start afresh\n"},
      {"a checkpoint's order", {"-labels", beside_, "-checkpoint", order},
       "roost-train: " + order + ": damaged checkpoint: its image order is not one of 0 to "},
      {"a checkpoint's NaN", {"-labels", beside_, "-checkpoint", nan_checkpoint},
       "roost-train: " + nan_checkpoint + ": damaged checkpoint: weights or moments that are "
       "not finite; delete it to start afresh\n"},
      {"a changed byte", {"-labels", beside_, "-checkpoint", damaged},
       "roost-train: read " + damaged + ": damaged checkpoint\n"},
      {"contradicting labels", {"-labels", relabelled},
       "roost-train: labels: night0/rec0.bmp is labelled both " + label +
           " and Non-bat; keep one of its rows\n"},
      {"a tab in the version", {"-labels", beside_, "-version", "a\tb"},
       "roost-train: the version \"a\\tb\" holds a control character; give one without with "
       "-version\n"},
      {"a version of 201 bytes", {"-labels", beside_, "-version", std::string(201, 'v')},
       "roost-train: the version is 201 bytes, more than 200; give a shorter one with -version\n"},
  };
  for (const Case& c : cases) {
    RunResult r = train(with(with(run, c.args), {"-o", out}));
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_FALSE(base::Stat(out).has_value()) << c.what;
  }
#ifndef _WIN32  // names Windows forbids
  // A newline in the output's name would be one in the version derived from it.
  RunResult named = train(with({"-labels", beside_, "-o", dir_.Path("a\nb.weights")}, kQuick));
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find("roost-train: the version \"a\\nb\" holds a control character"),
            std::string::npos)
      << named.err;
#endif

  // A million synthetic images to judge on need about 30 GiB: refused at
  // once under a 4 GiB address space.
#ifdef _WIN32
  GTEST_SKIP() << "prlimit(1) caps a Linux process, not a Windows one";
#endif
  if (!base::Stat("/usr/bin/prlimit")) GTEST_SKIP() << "no prlimit(1) to cap the memory";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space cap";
#endif
  std::vector<std::string> capped = {"/usr/bin/prlimit", "--as=4294967296", ROOST_TRAIN_BINARY};
  capped = with(capped, with({"-labels", beside_, "-o", out}, with(kQuick, {"-world", "1000000"})));
  RunResult big = testing_support::Run(capped);
  EXPECT_EQ(big.status, 1) << big.err;
  EXPECT_NE(big.err.find("roost-train: training needs about "), std::string::npos) << big.err;
  EXPECT_NE(big.err.find(" MiB this process may have; train on fewer rows"), std::string::npos)
      << big.err;
  EXPECT_FALSE(base::Stat(out).has_value());
}

// Rows that repeat an image with its label are one row: every image is
// trained on or judged on, never both.
TEST_F(Survey, RepeatedRowsAreMergedBeforeTheSplit) {
  std::string table = ReadWholeFile(beside_);
  const std::string rows = table.substr(table.find('\n') + 1);
  const std::string twice = dir_.WriteFile("survey/twice.csv", table + rows);
  const std::string report = dir_.Path("twice.md");
  RunResult r = train(with({"-labels", twice, "-o", dir_.Path("t.weights"), "-report", report},
                           kLearn));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("roost-train: merged 55 rows that repeat an earlier row's image and label\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(" for early stopping, "), std::string::npos);
  // 55 distinct images in all: the held-out, early-stopping and training rows add up to them.
  const size_t at = r.err.find(" rows held out to judge the models on (");
  ASSERT_NE(at, std::string::npos) << r.err;
  int held = 0, val = 0, trained = 0;
  const std::string line = r.err.substr(r.err.rfind('\n', at) + 1);
  ASSERT_EQ(std::sscanf(line.c_str(),
                        "roost-train: %d rows held out to judge the models on (%*[^)]), %d for "
                        "early stopping, %d for training",
                        &held, &val, &trained),
            3)
      << line;
  EXPECT_EQ(held + val + trained, 55);
}

// Nothing learned, nothing written: a model with the starting weights and
// thresholds would claim, under its new name, a fit to the site that it is
// not. Its own status, gate or none.
TEST_F(Survey, NothingLearnedWritesNothing) {
  const std::string out = dir_.Path("same.weights");
  const std::vector<std::string> cases[] = {
      {"-epochs", "0"},
      {"-epochs", "0", "-gate", "off"},
      // Early stopping that keeps the start: a learning rate of 0.
      {"-epochs", "2", "-lr", "0"},
  };
  for (const auto& extra : cases) {
    RunResult r = train(with(with({"-labels", beside_, "-o", out}, kQuick), extra));
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("roost-train: nothing learned: the new model has the starting weights "
                         "and thresholds; " + out + " is not written\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("wrote "), std::string::npos) << r.err;
    EXPECT_FALSE(base::Stat(out).has_value());
  }
  // Thresholds fitted afresh are something learned.
  RunResult fitted = train(with({"-labels", beside_, "-o", out, "-epochs", "0", "-thresholds",
                                 "fit", "-gate", "off"}, kQuick));
  EXPECT_EQ(fitted.status, 0) << fitted.err;
}

// A review export is judged by folds: every reviewed row is held out once,
// judged by a model trained on the other folds, and the model written is
// trained on all of them.
TEST_F(Survey, FoldsJudgeEveryReviewedRow) {
  const std::vector<std::string> learn = {"-threads", "4", "-world", "0", "-rehearse", "0",
                                          "-epochs", "1", "-patience", "0", "-gate", "off"};
  const std::string out = dir_.Path("folds.weights"), report = dir_.Path("folds.md");
  RunResult r = train(with({"-labels", beside_, "-o", out, "-report", report}, learn));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("roost-train: judging by 5 folds of whole folders, 5 folders: each "
                       "fold's rows by a model trained on the others, then the model written "
                       "trained on all 55 rows\n"),
            std::string::npos)
      << r.err;
  for (int f = 1; f <= 5; f++) {
    EXPECT_NE(r.err.find("roost-train: fold " + std::to_string(f) + "/5: 11 rows judged, "),
              std::string::npos)
        << r.err;
  }
  EXPECT_NE(r.err.find("roost-train: the model written: 55 rows for training, 1 epochs"),
            std::string::npos)
      << r.err;
  EXPECT_NE(ReadWholeFile(report).find("held-out rows: 55 (5 folds of whole folders, 5 folders, "
                                       "each row judged by the model of the fold that left it "
                                       "out)"),
            std::string::npos);
  EXPECT_EQ(versionOf(out), "folds");

  // Seven folds of five nights cannot each be a night: by category.
  r = train(with({"-labels", beside_, "-o", out, "-folds", "7"}, learn));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("judging by 7 folds with the same share of each category; 5 folders, "
                       "fewer than 7 to split by"),
            std::string::npos)
      << r.err;
  // Folds are not resumed.
  r = train(with({"-labels", beside_, "-o", out, "-checkpoint", dir_.Path("c")}, learn));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("roost-train: -checkpoint needs -folds 1: a run judged by folds does "
                       "not resume\n"),
            std::string::npos)
      << r.err;
}

// -shrink: every fold model and the model written keep that share of their
// change from the start. Shrunk to nothing, a run that trains judges and
// writes exactly what a run of no epochs does, its thresholds chosen on the
// same rows; unshrunk it does not.
TEST_F(Survey, ShrinkActsOnTheFoldModelsAndTheModelWritten) {
  const std::vector<std::string> common = {"-threads", "4", "-world", "0", "-rehearse", "0",
                                           "-patience", "0", "-gate", "off", "-folds", "2",
                                           "-thresholds", "choose"};
  const std::string out = dir_.Path("shrunk.weights"), report = dir_.Path("shrunk.md");
  struct Run {
    std::string file, report;
  };
  auto run = [&](const std::vector<std::string>& extra) {
    RunResult r = train(with(with({"-labels", beside_, "-o", out, "-report", report}, common),
                             extra));
    EXPECT_EQ(r.status, 0) << r.err;
    return Run{ReadWholeFile(out), ReadWholeFile(report)};
  };
  const Run untrained = run({"-epochs", "0"});
  const Run shrunk = run({"-epochs", "1", "-shrink", "0"});
  const Run unshrunk = run({"-epochs", "1", "-shrink", "1"});
  ASSERT_NE(untrained.report.find("held-out rows: 55"), std::string::npos) << untrained.report;
  EXPECT_EQ(shrunk.report, untrained.report);
  EXPECT_EQ(shrunk.file, untrained.file);
  EXPECT_NE(unshrunk.report, untrained.report);
  EXPECT_NE(unshrunk.file, untrained.file);
}

// -checkpoint: a run that could not write its model leaves its checkpoint;
// started again it goes on from there and writes what a run never stopped
// writes, then removes the checkpoint. Another run's is refused and kept.
TEST_F(Survey, CheckpointResumesAStoppedRun) {
  const std::vector<std::string> run =
      with(kQuick, {"-epochs", "2", "-patience", "0", "-gate", "off", "-version", "c"});
  const std::string whole = dir_.Path("whole.weights"), resumed = dir_.Path("resumed.weights");
  const std::string checkpoint = dir_.Path("run.checkpoint");
  RunResult r = train(with({"-labels", beside_, "-o", whole}, run));
  ASSERT_EQ(r.status, 0) << r.err;

  r = train(with({"-labels", beside_, "-o", dir_.Path("no-such-folder/out.weights"), "-checkpoint",
                  checkpoint}, run));
  ASSERT_EQ(r.status, 1) << r.err;
  ASSERT_TRUE(base::Stat(checkpoint).has_value());

  r = train(with(with({"-labels", beside_, "-o", resumed, "-checkpoint", checkpoint}, run),
                 {"-seed", "9"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("roost-train: " + checkpoint + ": from another run (other images, options "
                       "or starting weights); delete it to start afresh\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(base::Stat(resumed).has_value());

  r = train(with({"-labels", beside_, "-o", resumed, "-checkpoint", checkpoint}, run));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("roost-train: going on from " + checkpoint + " after epoch 2\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadWholeFile(resumed), ReadWholeFile(whole));
  EXPECT_FALSE(base::Stat(checkpoint).has_value());

  r = train(with({"-labels", beside_, "-o", resumed, "-checkpoint", checkpoint, "-patience", "1"},
                 kQuick));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("roost-train: -checkpoint needs -patience 0: a run with early stopping "
                       "does not resume\n"),
            std::string::npos)
      << r.err;
}

TEST_F(Survey, ImagesFolderForATableWrittenElsewhere) {
  const std::string out = dir_.Path("o.weights");
  RunResult r = train(with({"-labels", elsewhere_, "-o", out}, kLearn));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("roost-train: 55 of 55 images not found, the first " +
                       base::Join(base::Join(dir_.Path("tables"), "night0"), "rec0.bmp") +
                       "; images are looked for below the labels file's folder " +
                       dir_.Path("tables") + "; if the table was written elsewhere (roost -o), "
                       "give the folder roost read with -images FOLDER\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(base::Stat(out).has_value());

  r = train(with({"-labels", elsewhere_, "-o", out, "-images", dir_.Path("survey")}, kLearn));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(versionOf(out), "o");
}

// A reviewer who marks every image Non-bat: the rows reward a model that
// calls everything noise, which forgets the world's calls. Early stopping
// keeps no epoch that lost more than the slack of the world's clear images.
TEST_F(Survey, EarlyStoppingKeepsNoEpochThatForgetsTheWorld) {
  // The fixture's rows: Folder,Filename,Category,... ending ",confirmed," when reviewed.
  std::string table;
  std::istringstream lines(ReadWholeFile(beside_));
  for (std::string line; std::getline(lines, line);) {
    const std::string confirmed = ",confirmed,";
    if (line.ends_with(confirmed)) {
      const size_t from = line.find(',', line.find(',') + 1) + 1;
      const size_t to = line.find(',', from);
      if (line.substr(from, to - from) != "Non-bat") {
        line = line.substr(0, from) + "Non-bat" + line.substr(to);
        line.replace(line.size() - confirmed.size(), confirmed.size(), ",corrected,");
      }
    }
    table += line + "\n";
  }
  const std::string noise = dir_.WriteFile("survey/noise.csv", table);
  const std::vector<std::string> run = {"-labels", noise, "-o", dir_.Path("n.weights"),
                                        "-threads", "4", "-world", "0", "-rehearse", "0.1",
                                        "-stop-world", "300", "-epochs", "2", "-patience", "2",
                                        "-lr", "0.002", "-anchor", "0", "-gate", "off",
                                        "-folds", "1"};
  // With the limit out of reach only the average judges (whether it keeps
  // an epoch depends on how many rows the starting model had wrong).
  RunResult loose = train(with(run, {"-stop-slack", "100"}));
  ASSERT_TRUE(loose.status == 0 || loose.status == 4) << loose.err;
  EXPECT_EQ(loose.err.find("forgotten"), std::string::npos) << loose.err;
  EXPECT_EQ(loose.err.find(" without losing more than "), std::string::npos) << loose.err;

  RunResult refused = train(run);
  ASSERT_EQ(refused.status, 4) << refused.err;  // nothing learned
  EXPECT_NE(refused.err.find("epoch 0/2: loss n/a"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find(", forgotten too much to keep\nepoch 2/2: "), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("roost-train: no epoch made fewer early-stopping errors than the "
                             "start without losing more than 0.5 points of the clear world "
                             "images; the new model keeps the starting weights\n"),
            std::string::npos)
      << refused.err;
}

// The progress line within an epoch shows on a terminal only: under
// script(1), which gives the program one, and not on a pipe.
TEST_F(Survey, ProgressLineOnATerminalOnly) {
#ifdef _WIN32
  GTEST_SKIP() << "script(1) is a Linux tool";
#endif
  if (!base::Stat("/usr/bin/script")) GTEST_SKIP() << "no script(1) to give a terminal";
  std::string command = std::string(ROOST_TRAIN_BINARY) + " -labels " + beside_ + " -o " +
                        dir_.Path("p.weights") + " -epochs 1 -batch 8 -threads 2 -world 0" +
                        " -stop-world 0 -rehearse 0 -gate off -patience 0 -folds 1";
  RunResult tty = testing_support::Run({"/usr/bin/script", "-qec", command, "/dev/null"});
  EXPECT_EQ(tty.status, 0) << tty.out;
  EXPECT_NE(tty.out.find("\repoch 1/1: 8 of "), std::string::npos) << tty.out;
  RunResult pipe = train({"-labels", beside_, "-o", dir_.Path("q.weights"), "-epochs", "1",
                          "-batch", "8", "-threads", "2", "-world", "0", "-stop-world", "0",
                          "-rehearse", "0", "-gate", "off", "-patience", "0", "-folds", "1"});
  EXPECT_EQ(pipe.status, 0) << pipe.err;
  EXPECT_EQ(pipe.err.find('\r'), std::string::npos);
  EXPECT_NE(pipe.err.find("epoch 1/1: loss "), std::string::npos) << pipe.err;
}

TEST(SaveDefault, WritesTheCompiledInModel) {
  testing_support::TempDir dir;
  const std::string out = dir.Path("default.weights");
  RunResult r = train({"-save-default", out});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto want = default_model::Weights();
  EXPECT_EQ(ReadWholeFile(out), std::string(reinterpret_cast<const char*>(want.data()), want.size()));
}

}  // namespace
