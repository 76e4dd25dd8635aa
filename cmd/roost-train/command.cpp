#include "cmd/roost-train/command.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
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
#include "cmd/roost-train/template_meta.h"
#include "default_model/weights.h"
#include "nn/load_file.h"
#include "nn/save.h"
#include "results/category_of.h"
#include "train/checkpoint.h"
#include "train/compare.h"
#include "train/evaluate.h"
#include "train/holdout.h"
#include "results/labels.h"
#include "train/network.h"
#include "train/progress.h"
#include "train/rehearsal.h"
#include "train/train.h"

namespace train {
namespace {

// Thresholds are fitted only when the validation rows hold at least this
// many positives of every output: below that the "no" level (the score that
// keeps 80 % of the positives) moves by several points from one sample to
// the next, and a "yes" level of 99.95 % precision rests on a handful of
// negatives.
constexpr int64_t kMinFitPositives = 1000;

// The pull toward the starting weights when starting from a model: with
// none, 300 reviewed rows of a shifted site cost 1.4 points of clear images
// on 10 000 of the default world; with 300, nothing, for most of the gain.
constexpr double kAnchor = 300;

// Exit status when the new model is worse than the starting one.
constexpr int kWorse = 3;

// The settings that adapt the default model to a site without forgetting
// what it knows (docs/training.md measures them).
Options fineTuning() {
  Options o;
  o.epochs = 4;
  o.batch = 32;
  o.lr = 1e-4;
  o.crop = 0;
  o.gain = 0.3;
  o.patience = 1;
  return o;
}

struct Settings {
  std::string labels, out, images, template_path, init, version;
  std::string thresholds = "auto", gate = "on", report, save_default;
  std::string checkpoint;  // the run's state after each epoch, to resume from
  Options options = fineTuning();
  double holdout = 0.25;       // rows held out to judge the models on
  double val = 0.2;            // of the rest, rows for early stopping and thresholds
  double rehearse = 1.0;       // synthetic images per training row in each epoch
  // Synthetic images that measure forgetting: at 2 000 the gate's 1-point
  // rule passed models that lost 2.7 points on other images of the world.
  int64_t world = 6000;
  int64_t stop_world = 6000;   // synthetic images that early stopping also judges on
  double stop_slack = 0.5;     // points of their clear images an epoch may lose and be kept
  int64_t fit_min = kMinFitPositives;
  // The pull back toward the starting weights (Options::anchor); below 0
  // for the default: kAnchor from a model, none from -init none.
  double anchor = -1;
  double yes_precision = 0.9995;  // the levels tools/train-default.sh fits
  double no_recall = 0.8;
  double no_min_snr = std::numeric_limits<double>::quiet_NaN();  // NaN: every positive
};

// The [no, yes] levels the settings' rule picks for output i on the
// validation images. With -no-min-snr the "no" level keeps its share of the
// positives at or above that SNR only: calls too faint to see would
// otherwise hold it so low that every doubtful noise stays "Possible".
std::array<float, 2> chosenLevels(const Predictions& pr, std::span<const Sample> val, size_t i,
                                  const Settings& s) {
  std::vector<float> p, y;
  for (size_t k = 0; k < val.size(); k++) {
    p.push_back(pr.p[k][i]);
    y.push_back(val[k].targets[i]);
  }
  if (std::isnan(s.no_min_snr)) return ChooseThresholds(p, y, s.yes_precision, s.no_recall);
  std::unique_ptr<bool[]> seen(new bool[val.size()]);
  for (size_t k = 0; k < val.size(); k++) seen[k] = val[k].snr_db >= s.no_min_snr;
  return ChooseThresholds(p, y, s.yes_precision, s.no_recall, {seen.get(), val.size()});
}

bool hasAllThresholds(const nn::Meta& meta) {
  for (const std::string& name : meta.Outputs) {
    auto it = meta.Thresholds.find(name);
    if (it == meta.Thresholds.end()) return false;
    const auto [no, yes] = it->second;
    if (!(0 < no && no <= yes && yes < 1)) return false;
  }
  return true;
}

std::string figure(double v) {
  if (std::isnan(v)) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// A share as a percentage fine enough to show a half-point slack.
std::string percent(double share) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f%%", 100 * share);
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

// The model a run starts from: the compiled-in default model, or a file.
base::Result<nn::Model> startingModel(const std::string& init) {
  if (init == "default") {
    auto m = nn::Load(default_model::Weights());
    if (!m) return base::Fail("the compiled-in model: " + m.error().message);
    return m;
  }
  auto m = nn::LoadFile(init);
  if (!m) return base::Fail("-init: " + m.error().message);
  return m;
}

// The parameters of a model whose network has the shape's layers, in the
// flat order; its header's version and thresholds do not matter.
base::Result<std::vector<float>> paramsOf(const nn::Model& model, const Shape& shape,
                                          const std::string& init) {
  const nn::Weights& w = model.weights();
  bool same = w.convs.size() == shape.convs.size() && w.meta.Hidden == shape.hidden &&
              static_cast<int64_t>(w.meta.Outputs.size()) == shape.outputs &&
              w.meta.Bins == shape.bins;
  for (size_t l = 0; same && l < shape.convs.size(); l++) {
    const nn::ConvMeta &a = w.convs[l].meta, &b = shape.convs[l];
    same = a.In == b.In && a.Out == b.Out && a.PoolT == b.PoolT && a.PoolF == b.PoolF;
  }
  if (!same) return base::Fail("-init " + init + ": its network differs from the template's");
  std::vector<float> p(shape.size);
  auto put = [&](Slice at, const std::vector<float>& v) {
    std::copy(v.begin(), v.end(), p.begin() + static_cast<std::ptrdiff_t>(at.offset));
  };
  for (size_t l = 0; l < shape.convs.size(); l++) {
    put(shape.w[l], w.convs[l].w);
    put(shape.b[l], w.convs[l].b);
  }
  put(shape.dw, w.dw);
  put(shape.db, w.db);
  put(shape.hw, w.hw);
  put(shape.hb, w.hb);
  return p;
}

// An output whose training images are all positive or all negative cannot
// be learnt, and its thresholds cannot be chosen.
base::Status hasBothKinds(const nn::Meta& meta, const std::vector<Sample>& samples) {
  for (size_t i = 0; i < meta.Outputs.size(); i++) {
    size_t positives = 0;
    for (const Sample& sample : samples) positives += sample.targets[i] > 0.5f ? 1 : 0;
    if (positives == 0 || positives == samples.size()) {
      return base::Fail("all " + std::to_string(samples.size()) + " training images are " +
                        (positives == 0 ? "negative" : "positive") + " for " + meta.Outputs[i] +
                        "; each output needs images of both kinds");
    }
  }
  return {};
}

// A version of its own for a trained model, so that the Model column of its
// tables tells it from the model it started from: the output file's name
// without its extension ("night.weights" gives "night").
std::string derivedVersion(const std::string& out, const std::string& start_version) {
  std::string name = base::Split(out).second;
  name.resize(name.size() - base::Ext(name).size());
  if (name.empty()) name = "retrained";
  if (name == start_version) name += "-retrained";
  return name;
}

// Both models' categories on the same images.
base::Result<std::vector<JudgedRow>> judge(const nn::Model& before, const nn::Model& after,
                                           std::span<const Sample> rows, int workers) {
  auto a = PredictModel(before, rows, workers);
  if (!a) return base::Fail(std::move(a.error()));
  auto b = PredictModel(after, rows, workers);
  if (!b) return base::Fail(std::move(b.error()));
  std::vector<JudgedRow> out(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    out[i].name = rows[i].name;
    out[i].label = rows[i].category;
    out[i].snr_db = rows[i].snr_db;
    out[i].before = results::Text(results::CategoryOf(before.meta(), a->p[i]));
    out[i].after = results::Text(results::CategoryOf(after.meta(), b->p[i]));
  }
  return out;
}

// The share of samples a model puts in another category than their label.
base::Result<double> errors(const nn::Model& model, std::span<const Sample> samples,
                            int workers) {
  auto pr = PredictModel(model, samples, workers);
  if (!pr) return base::Fail(std::move(pr.error()));
  int64_t wrong = 0;
  for (size_t k = 0; k < samples.size(); k++) {
    wrong += results::Text(results::CategoryOf(model.meta(), pr->p[k])) != samples[k].category;
  }
  return static_cast<double>(wrong) / static_cast<double>(samples.size());
}

// The samples at the given indices, moved out of all.
std::vector<Sample> take(std::vector<Sample>* all, const std::vector<size_t>& indices) {
  std::vector<Sample> out;
  out.reserve(indices.size());
  for (size_t i : indices) out.push_back(std::move((*all)[i]));
  return out;
}

HoldOutSplit split(const std::vector<Sample>& samples, double fraction, uint64_t seed) {
  std::vector<std::string> folders, categories;
  for (const Sample& s : samples) {
    folders.push_back(s.folder);
    categories.push_back(s.category);
  }
  return HoldOut(folders, categories, fraction, seed);
}

std::string splitNote(const HoldOutSplit& h) {
  if (h.by_folder) {
    return "whole folders, " + std::to_string(h.held_folders) + " of " +
           std::to_string(h.folders);
  }
  return "the same share of each category; " + std::to_string(h.folders) +
         (h.folders == 1 ? " folder" : " folders") + ", fewer than " +
         std::to_string(kMinFoldersToSplit) + " to split by";
}

int64_t positives(std::span<const Sample> rows, size_t output) {
  int64_t n = 0;
  for (const Sample& s : rows) n += s.targets[output] > 0.5f;
  return n;
}

// Judges the new model against the starting one on the held-out rows and
// on synthetic images of the world, prints the report (and writes it whole
// to -report) and returns whether the new model passes the gate.
base::Result<bool> reportAndGate(const Settings& s, const nn::Model& start,
                                 const nn::Model& next, std::span<const Sample> check_set,
                                 const HoldOutSplit& check_split, const std::vector<int>& index,
                                 int64_t min_steps, int workers) {
  const std::string& start_version = start.meta().Version;
  const std::string& version = next.meta().Version;
  auto judged = judge(start, next, check_set, workers);
  if (!judged) return base::Fail(std::move(judged.error()));
  const Figures before = Measure(*judged, false), after = Measure(*judged, true);
  std::string report = "held-out rows: " + std::to_string(check_set.size()) + " (" +
                       splitNote(check_split) + ")\n\n";
  std::optional<Figures> world_before, world_after;
  std::string world_line;
  if (s.world > 0) {
    auto world = WorldSamples(kWorldCheckSeed, 0, s.world, index, min_steps, workers);
    if (!world) return base::Fail(std::move(world.error()));
    auto world_judged = judge(start, next, *world, workers);
    if (!world_judged) return base::Fail(std::move(world_judged.error()));
    world_before = Measure(*world_judged, false);
    world_after = Measure(*world_judged, true);
    world_line = WorldLine(*world_before, *world_after, s.world) + "\n";
  }
  const GateResult gate = Gate(before, after, world_before ? &*world_before : nullptr,
                               world_after ? &*world_after : nullptr);
  std::string verdict;
  if (check_set.empty()) {
    verdict = "gate: no held-out rows to judge the new model on (raise -holdout or label more "
              "rows)\n";
  } else if (gate.pass) {
    verdict = "gate: passed, the new model is no worse than the starting one\n";
  } else {
    verdict = "gate: failed, the new model is worse than the starting one:\n";
    for (const std::string& r : gate.reasons) verdict += "  " + r + "\n";
  }
  base::WriteStderr(report + CompareReport(*judged, start_version, version, 30) + "\n" +
                    world_line + verdict);
  if (!s.report.empty()) {
    report += CompareReport(*judged, start_version, version, judged->size()) + "\n" +
              world_line + verdict;
    if (auto w = base::ReplaceWith(s.report, report); !w) return base::Fail(std::move(w.error()));
  }
  return gate.pass && !check_set.empty();
}

// The whole run; returns the exit status for a run that did not fail.
base::Result<int> run(const Settings& s) {
  if (!s.save_default.empty()) {
    const auto bytes = default_model::Weights();
    if (auto w = base::ReplaceWith(
            s.save_default,
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        !w) {
      return base::Fail(std::move(w.error()));
    }
    base::WriteStderr("wrote the compiled-in model to " + s.save_default + "\n");
    return 0;
  }

  // The starting model, and the header the new one takes. A template of
  // its own means a network of its own, trained afresh unless -init says.
  const std::string init = !s.init.empty() ? s.init : s.template_path.empty() ? "default" : "none";
  std::optional<nn::Model> start_model;
  nn::Meta meta = DefaultMeta();
  if (init != "none") {
    auto m = startingModel(init);
    if (!m) return base::Fail(std::move(m.error()));
    start_model = std::move(*m);
    meta = start_model->meta();
  }
  if (!s.template_path.empty()) {
    auto m = ReadTemplate(s.template_path);
    if (!m) return base::Fail(std::move(m.error()));
    meta = std::move(*m);
  }
  if (meta.Bins != 63) {
    return base::Fail("template: bins " + std::to_string(meta.Bins) + ", but EX7 images have 63");
  }
  auto shape = ShapeOf(meta);
  if (!shape) return base::Fail(std::move(shape.error()));
  auto index = TargetIndex(meta);
  if (!index) return base::Fail(std::move(index.error()));
  if (s.options.crop > 0 && s.options.crop < shape->tpool) {
    return base::Fail("-crop " + std::to_string(s.options.crop) + " is below the model's " +
                      std::to_string(shape->tpool) + " steps");
  }
  Options options = s.options;
  options.anchor = s.anchor >= 0 ? s.anchor : init != "none" ? kAnchor : 0.0;
  std::vector<float> start;
  if (start_model) {
    auto p = paramsOf(*start_model, *shape, init);
    if (!p) return base::Fail(std::move(p.error()));
    start = std::move(*p);
  } else {
    start = HeInit(*shape, s.options.seed);
  }
  // A network too large to run is refused now, not after the training; the
  // compiles below are then of the same shape.
  auto start_compiled = nn::Compile(ToWeights(meta, *shape, start));
  if (!start_compiled) return base::Fail(std::move(start_compiled.error()));
  if (!start_model) start_model = std::move(*start_compiled);
  const std::string start_version = start_model->meta().Version;
  meta.Version = s.version.empty() ? derivedVersion(s.out, start_version) : s.version;

  // The labels: what a person decided, or the whole table.
  auto labels = results::ReadLabels(s.labels, s.images);
  if (!labels) return base::Fail(std::move(labels.error()));
  // Before the training, not after: the weights must not land on a file the
  // run reads.
  std::vector<std::string> inputs = {s.labels};
  if (!s.template_path.empty()) inputs.push_back(s.template_path);
  if (init != "default" && init != "none") inputs.push_back(init);
  for (const results::Label& label : labels->items) inputs.push_back(label.path);
  for (const std::string& output : {s.out, s.report, s.checkpoint}) {
    if (output.empty()) continue;
    if (auto own = base::RefuseInputAsOutput(output, inputs); !own) return base::Fail(own.error());
  }
  base::WriteStderr("roost-train: " + results::ReviewNote(*labels) + "\n");
  if (std::string note = results::SkipNote(*labels); !note.empty()) {
    base::WriteStderr("roost-train: " + note + "\n");
  }
  if (labels->items.empty() && labels->reviewed_column) {
    return base::Fail("no reviewed rows in " + s.labels +
                      ": confirm or correct images in the review page, then export again");
  }
  const int workers = base::Workers(s.options.workers);
  const std::string images_note =
      s.images.empty() ? "the labels file's folder " + base::Clean(base::Split(s.labels).first)
                       : "-images " + s.images;
  auto loaded = LoadSamples(*labels, *index, shape->tpool, workers, images_note);
  if (!loaded) return base::Fail(std::move(loaded.error()));
  if (loaded->too_short > 0) {
    base::WriteStderr("roost-train: left out " + std::to_string(loaded->too_short) +
                      " images of fewer than " + std::to_string(shape->tpool) + " steps\n");
  }

  // Rows held out to judge both models on, then rows for early stopping.
  const HoldOutSplit check_split = split(loaded->samples, s.holdout, s.options.seed);
  std::vector<Sample> check_set = take(&loaded->samples, check_split.held);
  std::vector<Sample> rest = take(&loaded->samples, check_split.kept);
  std::vector<Sample> train_set, val_set;
  SplitSamples(std::move(rest), s.val, s.options.seed, &train_set, &val_set);
  if (train_set.empty()) return base::Fail("no training images in " + s.labels);
  const int64_t rehearsal = static_cast<int64_t>(
      std::llround(s.rehearse * static_cast<double>(train_set.size())));
  // With synthetic images in every epoch the local rows need not show
  // every output both ways.
  if (rehearsal == 0) {
    if (auto both = hasBothKinds(meta, train_set); !both) return base::Fail(both.error());
  }
  base::WriteStderr("roost-train: " + std::to_string(check_set.size()) +
                    " rows held out to judge the models on (" + splitNote(check_split) + "), " +
                    std::to_string(val_set.size()) + " for early stopping, " +
                    std::to_string(train_set.size()) + " for training, with " +
                    std::to_string(rehearsal) + " synthetic images in each epoch; " +
                    std::to_string(shape->size) + " parameters, " + std::to_string(workers) +
                    (workers == 1 ? " thread\n" : " threads\n"));

  std::string mode = s.thresholds;
  if (!hasAllThresholds(meta)) mode = "choose";
  if (mode == "auto") {
    mode = "fit";
    for (size_t i = 0; i < meta.Outputs.size(); i++) {
      if (positives(val_set, i) < s.fit_min) mode = "keep";
    }
    base::WriteStderr(std::string("roost-train: ") +
                      (mode == "fit" ? "thresholds fitted on the reviewed rows"
                                     : "the starting model's thresholds kept") +
                      " (fitted only with " + std::to_string(s.fit_min) +
                      " positives of every output among the early-stopping rows)\n");
  }
  if ((mode == "choose" || mode == "fit") && val_set.empty()) {
    return base::Fail("no validation images to choose thresholds on; raise -val");
  }
  if (!std::isnan(s.no_min_snr) &&
      std::none_of(val_set.begin(), val_set.end(), [](const Sample& v) { return !std::isnan(v.snr_db); })) {
    return base::Fail("-no-min-snr needs an SNR column in " + s.labels);
  }

  ProgressLine progress;
  Hooks hooks;
  if (rehearsal > 0) {
    hooks.rehearsal_count = rehearsal;
    hooks.rehearsal = [&](int64_t epoch) {
      return WorldSamples(kRehearsalSeed, static_cast<uint64_t>((epoch - 1) * rehearsal),
                          rehearsal, *index, shape->tpool, workers, kRehearsalConfusable);
    };
  }
  hooks.on_batch = [&](int64_t epoch, int64_t done, int64_t total) {
    progress.Show("epoch " + std::to_string(epoch) + "/" + std::to_string(s.options.epochs) +
                  ": " + std::to_string(done) + " of " + std::to_string(total) + " images");
  };
  // Early stopping judges the verdicts themselves: errors on the
  // early-stopping rows and on clear synthetic images of the world the
  // starting model learnt, each as a share, averaged. An epoch that puts
  // noticeably fewer of those world images right than the starting weights
  // is never kept, however well it does on the rows: a few dozen rows
  // cannot outweigh what the gate will find forgotten.
  std::vector<Sample> stop_world;
  if (s.stop_world > 0 && s.options.patience > 0 && s.options.epochs > 0) {
    auto drawn = WorldSamples(kStoppingSeed, 0, s.stop_world, *index, shape->tpool, workers);
    if (!drawn) return base::Fail(std::move(drawn.error()));
    for (Sample& w : *drawn) {
      if (w.snr_db >= kClearDb) stop_world.push_back(std::move(w));
    }
  }
  double start_world_errors = 0;
  if (!stop_world.empty()) {
    auto e = errors(*start_model, stop_world, workers);
    if (!e) return base::Fail(std::move(e.error()));
    start_world_errors = *e;
  }
  // What the last stop figure found, for the epoch's line.
  std::string stop_note;
  bool forgot = false;
  hooks.stop_figure = [&](std::span<const float> p) -> base::Result<double> {
    auto m = nn::Compile(ToWeights(meta, *shape, p));
    if (!m) return base::Fail(std::move(m.error()));
    double sum = 0;
    int parts = 0;
    bool forgets = false;
    std::string world_note;
    for (const std::vector<Sample>* set : {&val_set, &stop_world}) {
      if (set->empty()) continue;
      auto e = errors(*m, *set, workers);
      if (!e) return base::Fail(std::move(e.error()));
      if (set == &stop_world) {
        forgets = *e > start_world_errors + s.stop_slack / 100;
        forgot = forgot || forgets;
        world_note = "; clear world images right " + percent(1 - *e) + " (start " +
                     percent(1 - start_world_errors) + ")" +
                     (forgets ? ", forgotten too much to keep" : "");
      }
      sum += *e;
      parts++;
    }
    const double errors_share = parts > 0 ? sum / parts : 0.0;
    stop_note = ", early-stopping errors " + figure(errors_share) + world_note;
    // Above every figure an epoch within the slack can have.
    return forgets ? 1 + errors_share : errors_share;
  };
  // With -checkpoint the run keeps its state after every epoch; started
  // again with the same file it goes on after the last epoch kept.
  std::optional<Checkpoint> resume;
  if (!s.checkpoint.empty()) {
    if (s.options.patience > 0 && !val_set.empty()) {
      return base::Fail("-checkpoint needs -patience 0: a run with early stopping does not resume");
    }
    if (base::Lstat(s.checkpoint)) {
      auto bytes = base::ReadRegularFile(s.checkpoint);
      if (!bytes) return base::Fail(std::move(bytes.error()));
      auto c = DecodeCheckpoint(*bytes);
      if (!c) return base::Fail("read " + s.checkpoint + ": " + c.error().message);
      resume = std::move(*c);
      hooks.resume = &*resume;
      hooks.resume_name = s.checkpoint;
      base::WriteStderr("roost-train: going on from " + s.checkpoint + " after epoch " +
                        std::to_string(resume->epoch) + "\n");
    }
    hooks.checkpoint = [&](const Checkpoint& c) {
      return base::ReplaceWith(s.checkpoint, EncodeCheckpoint(c));
    };
  }
  int64_t best_epoch = s.options.epochs;
  auto trained = Train(
      *shape, std::move(start), train_set, val_set, options,
      [&](const EpochStats& e) {
        progress.Clear();
        if (e.best) best_epoch = e.epoch;
        printEpoch(meta, s.options.epochs, e, stop_note);
      },
      hooks);
  progress.Clear();
  if (!trained) return base::Fail(std::move(trained.error()));
  std::vector<float> params = std::move(*trained);
  if (s.options.patience > 0 && !val_set.empty()) {
    char slack[32];
    std::snprintf(slack, sizeof slack, "%g", s.stop_slack);
    base::WriteStderr(best_epoch == 0
                          ? std::string("roost-train: no epoch made fewer early-stopping errors "
                                        "than the start") +
                                (forgot ? " without losing more than " + std::string(slack) +
                                              " points of the clear world images"
                                        : "") +
                                "; the new model keeps the starting weights\n"
                          : "roost-train: keeping epoch " + std::to_string(best_epoch) +
                                ", the fewest early-stopping errors\n");
  }

  nn::Weights weights = ToWeights(meta, *shape, params);
  if (mode == "choose") {
    auto pr = PredictModel(*nn::Compile(weights), val_set, workers);
    if (!pr) return base::Fail(std::move(pr.error()));
    for (size_t i = 0; i < meta.Outputs.size(); i++) {
      weights.meta.Thresholds[meta.Outputs[i]] = chosenLevels(*pr, val_set, i, s);
    }
  } else if (mode == "fit") {
    // The levels the rule picks are moved onto the template's fixed ones by
    // an affine change of each output's logit, which keeps every ranking.
    auto pr = PredictModel(*nn::Compile(weights), val_set, workers);
    if (!pr) return base::Fail(std::move(pr.error()));
    for (size_t i = 0; i < meta.Outputs.size(); i++) {
      const std::array<float, 2> chosen = chosenLevels(*pr, val_set, i, s);
      const std::array<float, 2> fixed = meta.Thresholds.at(meta.Outputs[i]);
      FitOutput(*shape, i, chosen, fixed, &params);
      char levels[128];
      std::snprintf(levels, sizeof levels, "levels [%.6g, %.6g] moved to [%.6g, %.6g]",
                    chosen[0], chosen[1], fixed[0], fixed[1]);
      base::WriteStderr("roost-train: " + meta.Outputs[i] + ": " + levels + "\n");
    }
    weights = ToWeights(meta, *shape, params);
  }

  // The new model exactly as roost will load it.
  const std::string file_bytes = nn::Save(weights);
  auto new_model = nn::Load(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file_bytes.data()),
                               file_bytes.size()));
  if (!new_model) {
    return base::Fail("the new model does not load: " + new_model.error().message);
  }
  if (!val_set.empty()) {
    auto pr = PredictModel(*new_model, val_set, workers);
    if (!pr) return base::Fail(std::move(pr.error()));
    base::WriteStderr("early-stopping rows (" + std::to_string(val_set.size()) +
                      "), thresholds " +
                      (mode == "choose" ? "chosen" : mode == "fit" ? "fitted" : "kept") +
                      ":\n" + Table(new_model->meta(), *pr, val_set));
  }

  // The honest check: rows no training step saw, and the synthetic world.
  auto pass = reportAndGate(s, *start_model, *new_model, check_set, check_split, *index,
                            shape->tpool, workers);
  if (!pass) return base::Fail(std::move(pass.error()));
  if (!*pass && s.gate == "on") {
    base::WriteStderr("roost-train: not written: " + s.out +
                      " is kept as it was; -gate off writes the new model anyway\n");
    return kWorse;
  }

  if (auto w = base::ReplaceWith(s.out, file_bytes); !w) return base::Fail(std::move(w.error()));
  // Read back what was written, as roost -weights will.
  auto written = nn::ReadWeightsFile(s.out);
  if (!written) return base::Fail(std::move(written.error()));
  if (*written != file_bytes) return base::Fail("the written file differs from the model: " + s.out);
  base::WriteStderr("wrote " + s.out + " (version " + meta.Version +
                    (*pass ? "" : ", written past the gate") + ")\n");
  // The weights are out; a rerun should train afresh, not resume a finished run.
  if (!s.checkpoint.empty()) base::RemoveQuietly(s.checkpoint);
  return 0;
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
  flags.Float("holdout", &s.holdout, 0, 0.9);
  flags.Float("val", &s.val, 0, 0.9);
  flags.Float("rehearse", &s.rehearse, 0, 20);
  flags.Int("world", &s.world, 0, 1000000);
  flags.Int("stop-world", &s.stop_world, 0, 1000000);
  flags.Float("stop-slack", &s.stop_slack, 0, 100);
  flags.Int("crop", &o.crop, 0, int64_t{1} << 30);
  flags.Float("gain", &o.gain, 0, 0.9);
  // Field-data augmentations: frequency shifts and an added background.
  flags.Int("shift", &o.shift, 0, 8);
  flags.Float("background", &o.background, 0, 60);
  flags.Float("clutter", &o.clutter, 0, 1);
  flags.Float("focal", &o.focal, 0, 10);
  flags.Int("threads", &threads, 0, 1024);
  flags.Choice("thresholds", &s.thresholds, {"auto", "keep", "choose", "fit"});
  flags.Int("fit-min", &s.fit_min, 1, int64_t{1} << 40);
  flags.Float("yes-precision", &s.yes_precision, 0, 1);
  flags.Float("no-recall", &s.no_recall, 0, 1);
  flags.Float("no-min-snr", &s.no_min_snr, -100, 100);
  flags.Choice("gate", &s.gate, {"on", "off"});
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
