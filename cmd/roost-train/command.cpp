#include "cmd/roost-train/command.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/flags.h"
#include "base/fs.h"
#include "base/main.h"
#include "base/parallel.h"
#include "base/path.h"
#include "base/replace_file.h"
#include "base/stderr.h"
#include "default_model/weights.h"
#include "nn/load_file.h"
#include "results/labels.h"
#include "train/checkpoint.h"
#include "train/evaluate.h"
#include "train/finish.h"
#include "train/folds.h"
#include "train/judgement.h"
#include "train/memory.h"
#include "train/merge_labels.h"
#include "train/noise_guard.h"
#include "train/progress.h"
#include "train/rehearsal.h"
#include "train/shrink.h"
#include "train/splits.h"
#include "train/start.h"
#include "train/stop_rule.h"
#include "train/train.h"

namespace train {
namespace {

// Exit status when the new model is worse than the starting one.
constexpr int kWorse = 3;
// Exit status when the new model would be the starting one under a new name.
constexpr int kNothingLearned = 4;

// The settings that adapt the default model to a site without forgetting
// what it knows (docs/training.md measures them). The rate is high enough
// that the pull toward the start (kAnchor) is reached within an epoch; two
// epochs of patience, as the early-stopping errors of a hundred rows go
// flat for an epoch before they fall again.
Options fineTuning() {
  Options o;
  o.epochs = 8;
  o.batch = 32;
  o.lr = 1e-3;
  o.crop = 0;
  o.gain = 0.3;
  o.patience = 2;
  return o;
}

struct Settings {
  std::string labels, out, images, template_path, init, version;
  std::string thresholds = "auto", gate = "on", report, save_default;
  std::string checkpoint;  // the run's state after each epoch, to resume from
  std::string keep_header = "off";  // "on": the new file keeps the template's header bytes
  Options options = fineTuning();
  // Folds to judge by (2 or more), or 1 for one held-out split; below 0:
  // kFolds for a review export (a "Reviewed" column), else 1.
  int64_t folds = -1;
  double holdout = 0.25;       // rows held out to judge the models on
  double val = 0.2;            // of the rest, rows for early stopping and thresholds
  double rehearse = 1.0;       // synthetic images per training row in each epoch
  // Synthetic images that measure forgetting: at 2 000 the gate's 1-point
  // rule passed models that lost 2.7 points on other images of the world.
  int64_t world = 6000;
  // Clear synthetic noise images on which the new model may put no more in
  // LT, ST or Both than the start (none with -world 0): noise in a target
  // is a few in 10 000, too rare for a review's noise rows to show that a
  // fine-tune let more in (docs/training.md has today's counts).
  int64_t world_noise = 20000;
  StopRuleSettings stop;       // images early stopping also judges on, and the slack
  // The pull back toward the starting weights (Options::anchor); below 0
  // for the default: kAnchor from a model, none from -init none.
  double anchor = -1;
  // The share of each fine-tune's change from the start that is kept
  // (ShrinkToward); below 0 for the default: kShrink for a fine-tune
  // pulled toward a model (the runs that chose it), else 1. -init none
  // has no start to shrink toward.
  double shrink = -1;
  LevelRule levels;
};

std::string figure(double v) {
  if (std::isnan(v)) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// stop_note: what the early-stopping figure of the epoch found.
void printEpoch(const nn::Meta& meta, int64_t epochs, const EpochStats& e,
                const std::string& stop_note) {
  std::string line = "epoch " + std::to_string(e.epoch) + "/" + std::to_string(epochs) +
                     ": loss " + figure(e.train_loss) + ", validation loss " +
                     figure(e.val_loss) + ", AUC";
  for (size_t i = 0; i < meta.Outputs.size(); i++) {
    line += " " + meta.Outputs[i] + " " + figure(i < e.auc.size() ? e.auc[i] : NAN);
  }
  if (!std::isnan(e.stop_figure)) line += stop_note;
  base::WriteStderr(line + "\n");
}

void note(const std::string& line) { base::WriteStderr("roost-train: " + line + "\n"); }

StartRequest startRequest(const Settings& s) {
  StartRequest r;
  const std::string init =
      !s.init.empty() ? s.init : s.template_path.empty() ? "default" : "none";
  r.init = init == "default" ? Init::kDefault : init == "none" ? Init::kNone : Init::kFile;
  r.init_path = init;
  r.template_path = s.template_path;
  r.version = s.version;
  r.out = s.out;
  r.crop = s.options.crop;
  r.seed = s.options.seed;
  r.keep_header = s.keep_header == "on";
  return r;
}

Thresholds thresholdsMode(const std::string& name) {
  return name == "keep" ? Thresholds::kKeep : name == "choose" ? Thresholds::kChoose
                       : name == "fit"    ? Thresholds::kFit
                                          : Thresholds::kAuto;
}

base::Status writeWhole(const std::string& path, std::span<const uint8_t> bytes) {
  return base::ReplaceWith(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// What the run will hold at its peak: the synthetic images of rehearsal and
// early stopping during the epochs, or the gate's world after them.
MemoryPlan memoryPlan(const Settings& s, const Start& start, const results::Labels& labels,
                      int workers) {
  const int64_t rehearsal = RehearsalCount(s.rehearse, labels.items.size());
  const int64_t stop_world = s.options.patience > 0 && s.options.epochs > 0 ? s.stop.world : 0;
  MemoryUse use;
  const int64_t noise_part = s.world > 0 ? std::min(s.world_noise, kNoiseGuardPart) : 0;
  use.synthetic_images = std::max({rehearsal + stop_world, s.world, noise_part});
  use.batch = s.options.batch;
  use.crop = s.options.crop;
  use.workers = workers;
  return EstimateMemory(start.shape, ImageSteps(labels, workers), use);
}

struct Rows {
  std::vector<Sample> samples;
  bool reviewed = false;  // from a review export (a "Reviewed" column)
};

// The labelled images, once no output names an input.
base::Result<Rows> reviewedRows(const Settings& s, const Start& start, int workers) {
  auto labels = results::ReadLabels(s.labels, s.images);
  if (!labels) return base::Fail(std::move(labels.error()));
  auto merged = MergeDuplicates(&*labels);
  if (!merged) return base::Fail(std::move(merged.error()));
  // Before the training, not after: the weights must not land on a file the
  // run reads.
  std::vector<std::string> inputs = {s.labels};
  if (!s.template_path.empty()) inputs.push_back(s.template_path);
  if (!s.init.empty() && s.init != "default" && s.init != "none") inputs.push_back(s.init);
  for (const results::Label& label : labels->items) inputs.push_back(label.path);
  for (const std::string& output : {s.out, s.report, s.checkpoint}) {
    if (output.empty()) continue;
    if (auto own = base::RefuseInputAsOutput(output, inputs); !own) return base::Fail(own.error());
  }
  note(results::ReviewNote(*labels));
  if (std::string skipped = results::SkipNote(*labels); !skipped.empty()) note(skipped);
  if (*merged > 0) {
    note("merged " + std::to_string(*merged) + " rows that repeat an earlier row's image and label");
  }
  if (labels->items.empty() && labels->reviewed_column) {
    return base::Fail("no reviewed rows in " + s.labels +
                      ": confirm or correct images in the review page, then export again");
  }
  if (std::string refusal = MemoryRefusal(memoryPlan(s, start, *labels, workers),
                                           MemoryAvailable());
      !refusal.empty()) {
    return base::Fail(refusal);
  }
  const std::string images_note =
      s.images.empty() ? "the labels file's folder " + base::Clean(base::Split(s.labels).first)
                       : "-images " + s.images;
  auto loaded = LoadSamples(*labels, start.index, start.shape.tpool, workers, images_note);
  if (!loaded) return base::Fail(std::move(loaded.error()));
  if (loaded->too_short > 0) {
    note("left out " + std::to_string(loaded->too_short) + " images of fewer than " +
         std::to_string(start.shape.tpool) + " steps");
  }
  return Rows{std::move(loaded->samples), labels->reviewed_column};
}

void describeSplits(const Splits& sets, int64_t rehearsal, const Start& start, int workers) {
  note(std::to_string(sets.check.size()) + " rows held out to judge the models on (" +
       SplitNote(sets.check_split) + "), " + std::to_string(sets.val.size()) +
       " for early stopping, " + std::to_string(sets.train.size()) + " for training, with " +
       std::to_string(rehearsal) + " synthetic images in each epoch; " +
       std::to_string(start.shape.size) + " parameters, " + std::to_string(workers) +
       (workers == 1 ? " thread" : " threads"));
}

// With -checkpoint the run keeps its state after every epoch; started again
// with the same file it goes on after the last epoch kept.
base::Status useCheckpoint(const Settings& s, bool early, std::optional<Checkpoint>* resume,
                           Hooks* hooks) {
  if (s.checkpoint.empty()) return {};
  if (early) {
    return base::Fail("-checkpoint needs -patience 0: a run with early stopping does not resume");
  }
  if (base::Lstat(s.checkpoint)) {
    auto bytes = base::ReadRegularFile(s.checkpoint);
    if (!bytes) return base::Fail(std::move(bytes.error()));
    auto c = DecodeCheckpoint(*bytes);
    if (!c) return base::Fail("read " + s.checkpoint + ": " + c.error().message);
    *resume = std::move(*c);
    hooks->resume = &**resume;
    hooks->resume_name = s.checkpoint;
    note("going on from " + s.checkpoint + " after epoch " + std::to_string((*resume)->epoch));
  }
  const std::string path = s.checkpoint;
  hooks->checkpoint = [path](const Checkpoint& c) {
    return base::ReplaceWith(path, EncodeCheckpoint(c));
  };
  return {};
}

struct Trained {
  std::vector<float> params;
  int64_t epoch = 0;  // the epoch kept: 0 for the start
};

double anchorFor(const Settings& s, const Start& start) {
  return s.anchor >= 0 ? s.anchor : start.from_model ? kAnchor : 0.0;
}

double shrinkShare(const Settings& s, const Start& start) {
  if (!start.from_model) return 1.0;
  if (s.shrink >= 0) return s.shrink;
  return anchorFor(s, start) > 0 ? kShrink : 1.0;
}

// Once the rows are known to be trainable.
void noteShrink(const Settings& s, const Start& start) {
  const double share = shrinkShare(s, start);
  if (share == 1) return;
  char text[32];
  std::snprintf(text, sizeof text, "%g", share);
  note(std::string("each fine-tune keeps ") + text + " of its change from the start (-shrink)");
}

// The epochs, with early stopping by the stop rule; the parameters kept,
// shrunk toward the start, before any model of them is made.
base::Result<Trained> trainEpochs(const Settings& s, const Start& start, const Splits& sets,
                                  int64_t rehearsal, int workers) {
  Options options = s.options;
  options.anchor = anchorFor(s, start);
  const bool early = s.options.patience > 0 && !sets.val.empty();
  ProgressLine progress;
  Hooks hooks;
  if (rehearsal > 0) {
    hooks.rehearsal_count = rehearsal;
    hooks.rehearsal = RehearsalImages(rehearsal, start.index, start.shape.tpool, workers);
  }
  hooks.on_batch = [&](int64_t epoch, int64_t done, int64_t total) {
    progress.Show("epoch " + std::to_string(epoch) + "/" + std::to_string(s.options.epochs) +
                  ": " + std::to_string(done) + " of " + std::to_string(total) + " images");
  };
  auto rule = StopRule::Make(*start.model, start.meta, start.shape, start.index, sets.val, s.stop,
                             s.options.patience > 0 && s.options.epochs > 0, workers);
  if (!rule) return base::Fail(std::move(rule.error()));
  hooks.stop_figure = [&](std::span<const float> p) { return rule->Figure(p); };
  std::optional<Checkpoint> resume;
  if (auto c = useCheckpoint(s, early, &resume, &hooks); !c) return base::Fail(c.error());
  int64_t best_epoch = s.options.epochs;
  auto trained = Train(
      start.shape, start.params, sets.train, sets.val, options,
      [&](const EpochStats& e) {
        progress.Clear();
        if (e.best) best_epoch = e.epoch;
        printEpoch(start.meta, s.options.epochs, e, rule->note());
      },
      hooks);
  progress.Clear();
  if (!trained) return base::Fail(std::move(trained.error()));
  if (early) note(KeptNote(best_epoch, rule->forgot(), s.stop.slack));
  ShrinkToward(start.params, shrinkShare(s, start), *trained);
  return Trained{std::move(*trained), best_epoch};
}

// Writes the new model and reads it back, as roost -weights will.
base::Status writeModel(const Settings& s, const std::string& file_bytes,
                        const std::string& version, bool passed) {
  if (auto w = base::ReplaceWith(s.out, file_bytes); !w) return base::Fail(std::move(w.error()));
  auto written = nn::ReadWeightsFile(s.out);
  if (!written) return base::Fail(std::move(written.error()));
  if (*written != file_bytes) return base::Fail("the written file differs from the model: " + s.out);
  base::WriteStderr("wrote " + s.out + " (version " + version +
                    (passed ? "" : ", written past the gate") + ")\n");
  // The weights are out; a rerun should train afresh, not resume a finished run.
  if (!s.checkpoint.empty()) base::RemoveQuietly(s.checkpoint);
  return {};
}

// A stage that runs out of memory ends the run with a line naming it, and
// nothing written.
template <class Stage>
auto during(const char* what, Stage&& stage) -> decltype(stage()) {
  try {
    return stage();
  } catch (const std::bad_alloc&) {
    return base::Fail(std::string("out of memory while ") + what);
  }
}

// The new model from its trained parameters: thresholds, the check that
// something was learned, the judgement on the held-out rows and the world,
// the gate and the file. Returns the exit status.
base::Result<int> finishAndJudge(const Settings& s, const Start& start, std::vector<float> params,
                                 Thresholds mode, std::span<const Sample> val,
                                 const HeldOut& held, int workers) {
  auto finished = during("setting the thresholds", [&] {
    return Finish(start.meta, start.shape, std::move(params), mode, val, s.levels, start.header,
                  workers);
  });
  if (!finished) return base::Fail(std::move(finished.error()));
  for (const std::string& line : finished->fitted) note(line);
  base::WriteStderr(finished->table);
  if (SameWeights(*start.model, *finished->model)) {
    note("nothing learned: the new model has the starting weights and thresholds; " + s.out +
         " is not written");
    return kNothingLearned;
  }

  // The honest check: rows no training step saw, and the synthetic world.
  auto judged = during("judging the new model", [&] {
    return JudgeNewModel(*start.model, *finished->model, held, start.index, start.shape.tpool,
                         Synthetic{s.world, s.world > 0 ? s.world_noise : 0},
                         s.gate == "on" && start.header.empty(), workers);
  });
  if (!judged) return base::Fail(std::move(judged.error()));
  if (judged->raised) {
    auto raised = WithThresholds(*finished, *judged->raised);
    if (!raised) return base::Fail(std::move(raised.error()));
    finished = std::move(*raised);
  }
  base::WriteStderr(judged->shown);
  if (!s.report.empty()) {
    if (auto w = base::ReplaceWith(s.report, judged->report); !w) {
      return base::Fail(std::move(w.error()));
    }
  }
  if (!judged->pass && s.gate == "on") {
    note("not written: " + s.out + " is kept as it was; -gate off writes the new model anyway");
    return kWorse;
  }
  if (auto w = writeModel(s, finished->file_bytes, start.meta.Version, judged->pass); !w) {
    return base::Fail(w.error());
  }
  return 0;
}

// The synthetic images in each epoch, once the training rows are known;
// without them every output needs training rows of both kinds.
base::Result<int64_t> rehearsalFor(const Settings& s, const Start& start, const Splits& sets) {
  if (sets.train.empty()) return base::Fail("no training images in " + s.labels);
  const int64_t rehearsal = RehearsalCount(s.rehearse, sets.train.size());
  if (rehearsal == 0) {
    if (auto both = HasBothKinds(start.meta, sets.train); !both) return base::Fail(both.error());
  }
  return rehearsal;
}

// One held-out split: rows to judge on, rows for early stopping, the rest
// trained on.
base::Result<int> runSplit(const Settings& s, const Start& start, std::vector<Sample> rows,
                           int workers) {
  const Splits sets = SplitRows(std::move(rows), s.holdout, s.val, s.options.seed);
  auto rehearsal = rehearsalFor(s, start, sets);
  if (!rehearsal) return base::Fail(std::move(rehearsal.error()));
  describeSplits(sets, *rehearsal, start, workers);
  noteShrink(s, start);
  auto plan = PlanThresholds(thresholdsMode(s.thresholds), start.meta, sets.val, s.levels,
                             s.labels);
  if (!plan) return base::Fail(std::move(plan.error()));
  if (!plan->note.empty()) note(plan->note);
  auto trained =
      during("training", [&] { return trainEpochs(s, start, sets, *rehearsal, workers); });
  if (!trained) return base::Fail(std::move(trained.error()));
  return finishAndJudge(s, start, std::move(trained->params), plan->mode, sets.val,
                        HeldOut{sets.check, SplitNote(sets.check_split), {}}, workers);
}

// The epochs the final model trains for: the median of those the folds
// kept, the lower one of an even count.
int64_t medianEpoch(std::vector<int64_t> kept) {
  std::sort(kept.begin(), kept.end());
  return kept.empty() ? 0 : kept[(kept.size() - 1) / 2];
}

struct FoldOutcome {
  int64_t epoch = 0;   // the epoch the fold's training kept
  Thresholds mode = Thresholds::kKeep;
};

// Fold f: a model trained on the other folds scores the fold's rows, which
// join the pooled held-out rows.
base::Result<FoldOutcome> judgeFold(const Settings& s, const Start& start,
                                    const std::vector<Sample>& rows, const FoldSplit& split,
                                    size_t f, HeldOut* held, std::vector<Sample>* pooled,
                                    int workers) {
  Splits sets = FoldSets(rows, split, f, s.val, s.options.seed);
  auto rehearsal = rehearsalFor(s, start, sets);
  if (!rehearsal) return base::Fail(std::move(rehearsal.error()));
  note("fold " + std::to_string(f + 1) + "/" + std::to_string(split.folds.size()) + ": " +
       std::to_string(sets.check.size()) + " rows judged, " + std::to_string(sets.val.size()) +
       " for early stopping, " + std::to_string(sets.train.size()) + " for training");
  auto plan = PlanThresholds(thresholdsMode(s.thresholds), start.meta, sets.val, s.levels,
                             s.labels);
  if (!plan) return base::Fail(std::move(plan.error()));
  if (f == 0 && !plan->note.empty()) note(plan->note);
  auto trained =
      during("training", [&] { return trainEpochs(s, start, sets, *rehearsal, workers); });
  if (!trained) return base::Fail(std::move(trained.error()));
  auto model = Finish(start.meta, start.shape, std::move(trained->params), plan->mode, sets.val,
                      s.levels, "", workers);
  if (!model) return base::Fail(std::move(model.error()));
  auto scores = PredictModel(*model->model, sets.check, workers);
  if (!scores) return base::Fail(std::move(scores.error()));
  for (size_t i = 0; i < sets.check.size(); i++) {
    pooled->push_back(std::move(sets.check[i]));
    held->scores.push_back(std::move(scores->p[i]));
  }
  return FoldOutcome{trained->epoch, plan->mode};
}

// Judging by folds: each fold's rows are judged by a model trained, as the
// settings say, on the other folds; then the model written is trained on
// every row for the epochs the folds kept.
base::Result<int> runFolds(const Settings& s, const Start& start, std::vector<Sample> rows,
                           int64_t k, int workers) {
  std::vector<std::string> folders, categories;
  for (const Sample& r : rows) {
    folders.push_back(r.folder);
    categories.push_back(r.category);
  }
  const FoldSplit split = Folds(folders, categories, k, s.options.seed);
  note("judging by " + FoldNote(split) + ": each fold's rows by a model trained on the others, " +
       "then the model written trained on all " + std::to_string(rows.size()) + " rows");
  noteShrink(s, start);
  HeldOut held{{}, FoldNote(split) + ", each row judged by the model of the fold that left it out", {}};
  std::vector<Sample> pooled;
  std::vector<int64_t> kept;
  Thresholds mode = Thresholds::kKeep;
  for (size_t f = 0; f < split.folds.size(); f++) {
    auto fold = judgeFold(s, start, rows, split, f, &held, &pooled, workers);
    if (!fold) return base::Fail(std::move(fold.error()));
    kept.push_back(fold->epoch);
    mode = fold->mode;
  }
  held.rows = pooled;

  // The final model: every row, the epochs the folds kept, no early stopping.
  Settings final_settings = s;
  final_settings.options.epochs = s.options.patience > 0 ? medianEpoch(kept) : s.options.epochs;
  final_settings.options.patience = 0;
  Splits all;
  std::vector<Sample> ignored;
  SplitSamples(rows, s.val, s.options.seed, &ignored, &all.val);  // for the thresholds
  all.train = std::move(rows);
  auto rehearsal = rehearsalFor(s, start, all);
  if (!rehearsal) return base::Fail(std::move(rehearsal.error()));
  note("the model written: " + std::to_string(all.train.size()) + " rows for training, " +
       std::to_string(final_settings.options.epochs) + " epochs (the median the folds kept), " +
       std::to_string(*rehearsal) + " synthetic images in each epoch");
  auto trained = during("training", [&] {
    return trainEpochs(final_settings, start, all, *rehearsal, workers);
  });
  if (!trained) return base::Fail(std::move(trained.error()));
  return finishAndJudge(s, start, std::move(trained->params), mode, all.val, held, workers);
}

// The whole run; returns the exit status for a run that did not fail.
base::Result<int> run(const Settings& s) {
  if (!s.save_default.empty()) {
    if (auto w = writeWhole(s.save_default, default_model::Weights()); !w) {
      return base::Fail(std::move(w.error()));
    }
    base::WriteStderr("wrote the compiled-in model to " + s.save_default + "\n");
    return 0;
  }
  auto start = StartingPoint(startRequest(s));
  if (!start) return base::Fail(std::move(start.error()));
  const int workers = base::Workers(s.options.workers);
  auto rows = during("reading the labelled images", [&] { return reviewedRows(s, *start, workers); });
  if (!rows) return base::Fail(std::move(rows.error()));
  const int64_t folds = s.folds >= 0 ? s.folds : rows->reviewed ? kFolds : 1;
  if (folds < 2) return runSplit(s, *start, std::move(rows->samples), workers);
  if (!s.checkpoint.empty()) {
    return base::Fail("-checkpoint needs -folds 1: a run judged by folds does not resume");
  }
  return runFolds(s, *start, std::move(rows->samples), folds, workers);
}

}  // namespace

int Main(const std::vector<std::string>& args) {
  Settings s;
  Options& o = s.options;
  int64_t threads = o.workers;
  base::FlagSet flags;
  flags.String("labels", &s.labels);
  flags.String("o", &s.out);
  flags.String("images", &s.images);
  flags.String("template", &s.template_path);
  flags.String("init", &s.init);
  flags.String("version", &s.version);
  flags.String("report", &s.report);
  flags.String("save-default", &s.save_default);
  flags.String("checkpoint", &s.checkpoint);
  // The bounds keep every size the run allocates from them (a batch's
  // gradients, the step count, the synthetic images) far from exhausting
  // memory or 64 bits.
  flags.Int("epochs", &o.epochs, 0, 1000000);
  flags.Int("batch", &o.batch, 1, 1024);
  flags.Float("lr", &o.lr, 0, 1);
  flags.Unsigned("seed", &o.seed, UINT64_MAX);
  flags.Int("patience", &o.patience, 0, 1000000);
  flags.Float("anchor", &s.anchor, 0, 1000000);
  flags.Float("shrink", &s.shrink, 0, 1);
  flags.Float("holdout", &s.holdout, 0, 0.9);
  flags.Int("folds", &s.folds, 0, 100);
  flags.Float("val", &s.val, 0, 0.9);
  flags.Float("rehearse", &s.rehearse, 0, 20);
  flags.Int("world", &s.world, 0, 1000000);
  flags.Int("world-noise", &s.world_noise, 0, 1000000);
  flags.Int("stop-world", &s.stop.world, 0, 1000000);
  flags.Float("stop-slack", &s.stop.slack, 0, 100);
  flags.Int("crop", &o.crop, 0, int64_t{1} << 30);
  flags.Float("gain", &o.gain, 0, 0.9);
  // Field-data augmentations: frequency shifts and an added background.
  flags.Int("shift", &o.shift, 0, 8);
  flags.Float("background", &o.background, 0, 60);
  flags.Float("clutter", &o.clutter, 0, 1);
  flags.Float("focal", &o.focal, 0, 10);
  flags.Int("threads", &threads, 0, 1024);
  flags.Choice("thresholds", &s.thresholds, {"auto", "keep", "choose", "fit"});
  flags.Int("fit-min", &s.levels.fit_min, 1, int64_t{1} << 40);
  flags.Custom("yes-precision",
               [&](const std::string& text) { return ParseYesPrecision(text, &s.levels); });
  flags.Float("no-recall", &s.levels.no_recall, 0, 1);
  flags.Float("no-min-snr", &s.levels.no_min_snr, -100, 100);
  flags.Choice("gate", &s.gate, {"on", "off"});
  flags.Choice("keep-header", &s.keep_header, {"off", "on"});
  if (auto done = base::ParseOptions(flags, args, kUsage)) return *done;
  if (!flags.args().empty() ||
      (s.save_default.empty() && (s.labels.empty() || s.out.empty()))) {
    base::WriteStderr(kUsage);
    return 2;
  }
  o.workers = static_cast<int>(threads);
  auto status = run(s);
  if (!status) {
    base::WriteStderr("roost-train: " + status.error().message + "\n");
    return status.error().Is(base::ErrOutputIsInput) ? 2 : 1;
  }
  return *status;
}

}  // namespace train
