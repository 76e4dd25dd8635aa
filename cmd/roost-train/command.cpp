#include "cmd/roost-train/command.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <optional>
#include <utility>

#include "base/error.h"
#include "base/flags.h"
#include "base/fs.h"
#include "base/path.h"
#include "cmd/roost-train/template_meta.h"
#include "default_model/weights.h"
#include "nn/save.h"
#include "train/compare.h"
#include "train/evaluate.h"
#include "train/holdout.h"
#include "train/labels.h"
#include "train/network.h"
#include "train/parallel.h"
#include "train/progress.h"
#include "train/rehearsal.h"
#include "train/train.h"

namespace train {
namespace {

// Thresholds are fitted only when the validation rows hold at least this
// many positives of every output: below that the "no" level (the score that
// keeps 80 % of the positives) moves by several points from one sample to
// the next, and a "yes" level of 99.99 % precision rests on a handful of
// negatives.
constexpr int64_t kMinFitPositives = 1000;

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
  Options options = fineTuning();
  double holdout = 0.25;    // rows held out to judge the models on
  double val = 0.2;         // of the rest, rows for early stopping and thresholds
  double rehearse = 1.0;    // synthetic images per training row in each epoch
  int64_t world = 2000;     // synthetic images that measure forgetting
  int64_t stop_world = 1000;  // synthetic images that early stopping also judges on
  int64_t fit_min = kMinFitPositives;
  double yes_precision = 0.9999;
  double no_recall = 0.8;
};

base::Result<int64_t> wholeNumber(const std::string& name, const std::string& text,
                                  int64_t low) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < low) {
    return base::Fail("-" + name + " " + text + ": want a whole number of at least " +
                      std::to_string(low));
  }
  return v;
}

base::Result<double> number(const std::string& name, const std::string& text, double low,
                            double high) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !(v >= low && v <= high)) {
    return base::Fail("-" + name + " " + text + ": want a number from " + std::to_string(low) +
                      " to " + std::to_string(high));
  }
  return v;
}

// Reads the option texts into settings; fails with a usage message.
base::Status settle(const std::vector<std::pair<std::string, std::string>>& texts,
                    Settings* s) {
  for (const auto& [name, text] : texts) {
    if (text.empty()) continue;
    if (name == "epochs") {
      auto v = wholeNumber(name, text, 0);
      if (!v) return base::Fail(v.error());
      s->options.epochs = *v;
    } else if (name == "batch") {
      auto v = wholeNumber(name, text, 1);
      if (!v) return base::Fail(v.error());
      s->options.batch = *v;
    } else if (name == "seed") {
      auto v = wholeNumber(name, text, 0);
      if (!v) return base::Fail(v.error());
      s->options.seed = static_cast<uint64_t>(*v);
    } else if (name == "crop") {
      auto v = wholeNumber(name, text, 0);
      if (!v) return base::Fail(v.error());
      s->options.crop = *v;
    } else if (name == "threads") {
      auto v = wholeNumber(name, text, 0);
      if (!v) return base::Fail(v.error());
      s->options.workers = static_cast<int>(std::min<int64_t>(*v, 1024));
    } else if (name == "lr") {
      auto v = number(name, text, 0, 1);
      if (!v) return base::Fail(v.error());
      s->options.lr = *v;
    } else if (name == "gain") {
      auto v = number(name, text, 0, 0.9);
      if (!v) return base::Fail(v.error());
      s->options.gain = *v;
    } else if (name == "val") {
      auto v = number(name, text, 0, 0.9);
      if (!v) return base::Fail(v.error());
      s->val = *v;
    } else if (name == "yes-precision") {
      auto v = number(name, text, 0, 1);
      if (!v) return base::Fail(v.error());
      s->yes_precision = *v;
    } else if (name == "no-recall") {
      auto v = number(name, text, 0, 1);
      if (!v) return base::Fail(v.error());
      s->no_recall = *v;
    } else if (name == "patience") {
      auto v = wholeNumber(name, text, 0);
      if (!v) return base::Fail(v.error());
      s->options.patience = *v;
    } else if (name == "world") {
      auto v = wholeNumber(name, text, 0);
      if (!v) return base::Fail(v.error());
      s->world = *v;
    } else if (name == "stop-world") {
      auto v = wholeNumber(name, text, 0);
      if (!v) return base::Fail(v.error());
      s->stop_world = *v;
    } else if (name == "fit-min") {
      auto v = wholeNumber(name, text, 1);
      if (!v) return base::Fail(v.error());
      s->fit_min = *v;
    } else if (name == "holdout") {
      auto v = number(name, text, 0, 0.9);
      if (!v) return base::Fail(v.error());
      s->holdout = *v;
    } else if (name == "rehearse") {
      auto v = number(name, text, 0, 20);
      if (!v) return base::Fail(v.error());
      s->rehearse = *v;
    } else if (name == "thresholds") {
      if (text != "auto" && text != "keep" && text != "choose" && text != "fit") {
        return base::Fail("-thresholds " + text + ": want auto, keep, choose or fit");
      }
      s->thresholds = text;
    } else if (name == "gate") {
      if (text != "on" && text != "off") return base::Fail("-gate " + text + ": want on or off");
      s->gate = text;
    }
  }
  return {};
}

// The [no, yes] levels the settings' rule picks for output i on the
// validation images.
std::array<float, 2> chosenLevels(const Predictions& pr, std::span<const Sample> val, size_t i,
                                  const Settings& s) {
  std::vector<float> p, y;
  for (size_t k = 0; k < val.size(); k++) {
    p.push_back(pr.p[k][i]);
    y.push_back(val[k].targets[i]);
  }
  return ChooseThresholds(p, y, s.yes_precision, s.no_recall);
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

void printEpoch(const nn::Meta& meta, int64_t epochs, const EpochStats& e) {
  std::string line = "epoch " + std::to_string(e.epoch) + "/" + std::to_string(epochs) +
                     ": loss " + figure(e.train_loss) + ", validation loss " +
                     figure(e.val_loss) + ", AUC";
  for (size_t i = 0; i < meta.Outputs.size(); i++) {
    line += " " + meta.Outputs[i] + " " + figure(i < e.auc.size() ? e.auc[i] : NAN);
  }
  if (!std::isnan(e.stop_figure)) line += ", early-stopping errors " + figure(e.stop_figure);
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The model a run starts from: the compiled-in default model, or a file.
base::Result<nn::Model> startingModel(const std::string& init) {
  if (init == "default") {
    auto m = nn::Load(default_model::Weights());
    if (!m) return base::Fail("the compiled-in model: " + m.error().message);
    return m;
  }
  auto bytes = base::ReadFile(init);
  if (!bytes) return base::Fail(std::move(bytes.error()));
  auto m = nn::Load(bytesOf(*bytes));
  if (!m) return base::Fail("-init " + init + ": " + m.error().message);
  return m;
}

// The parameters of a model whose network has the shape's layers, in the
// flat order; its header's version and thresholds do not matter.
base::Result<std::vector<float>> paramsOf(const nn::Model& m, const Shape& shape,
                                          const std::string& init) {
  bool same = m.convs.size() == shape.convs.size() && m.meta.Hidden == shape.hidden &&
              static_cast<int64_t>(m.meta.Outputs.size()) == shape.outputs &&
              m.meta.Bins == shape.bins;
  for (size_t l = 0; same && l < shape.convs.size(); l++) {
    const nn::ConvMeta &a = m.convs[l].meta, &b = shape.convs[l];
    same = a.In == b.In && a.Out == b.Out && a.PoolT == b.PoolT && a.PoolF == b.PoolF;
  }
  if (!same) return base::Fail("-init " + init + ": its network differs from the template's");
  std::vector<float> p(shape.size);
  auto put = [&](Slice at, const std::vector<float>& v) {
    std::copy(v.begin(), v.end(), p.begin() + static_cast<std::ptrdiff_t>(at.offset));
  };
  for (size_t l = 0; l < shape.convs.size(); l++) {
    put(shape.w[l], m.convs[l].w);
    put(shape.b[l], m.convs[l].b);
  }
  put(shape.dw, m.dw);
  put(shape.db, m.db);
  put(shape.hw, m.hw);
  put(shape.hb, m.hb);
  return p;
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
std::vector<JudgedRow> judge(const nn::Model& before, const nn::Model& after,
                             std::span<const Sample> rows, int workers) {
  const Predictions a = PredictModel(before, rows, workers);
  const Predictions b = PredictModel(after, rows, workers);
  std::vector<JudgedRow> out(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    out[i].name = rows[i].name;
    out[i].label = rows[i].category;
    out[i].snr_db = rows[i].snr_db;
    out[i].before = CategoryOf(before.meta, a.p[i]);
    out[i].after = CategoryOf(after.meta, b.p[i]);
  }
  return out;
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

base::Status writeFile(const std::string& path, std::string_view bytes) {
  auto file = base::OutputFile::Create(path);
  if (!file) return base::Fail(std::move(file.error()));
  if (auto w = file->Write(bytes); !w) return w;
  return file->Close();
}

// The whole run; returns the exit status for a run that did not fail.
base::Result<int> run(const Settings& s) {
  if (!s.save_default.empty()) {
    const auto bytes = default_model::Weights();
    if (auto w = writeFile(s.save_default, std::string_view(
                                               reinterpret_cast<const char*>(bytes.data()),
                                               bytes.size()));
        !w) {
      return base::Fail(std::move(w.error()));
    }
    std::fprintf(stderr, "wrote the compiled-in model to %s\n", s.save_default.c_str());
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
    meta = start_model->meta;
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
  std::vector<float> start;
  if (start_model) {
    auto p = paramsOf(*start_model, *shape, init);
    if (!p) return base::Fail(std::move(p.error()));
    start = std::move(*p);
  } else {
    start = HeInit(*shape, s.options.seed);
    start_model = ToModel(meta, *shape, start);
  }
  const std::string start_version = start_model->meta.Version;
  meta.Version = s.version.empty() ? derivedVersion(s.out, start_version) : s.version;

  // The labels: what a person decided, or the whole table.
  auto labels = ReadLabels(s.labels, s.images);
  if (!labels) return base::Fail(std::move(labels.error()));
  std::fprintf(stderr, "roost-train: %s\n", ReviewNote(*labels).c_str());
  if (std::string note = SkipNote(*labels); !note.empty()) {
    std::fprintf(stderr, "roost-train: %s\n", note.c_str());
  }
  const int workers = Workers(s.options.workers);
  const std::string images_note =
      s.images.empty() ? "the labels file's folder " + base::Clean(base::Split(s.labels).first)
                       : "-images " + s.images;
  if (labels->items.empty() && labels->reviewed_column) {
    return base::Fail("no reviewed rows in " + s.labels +
                      ": confirm or correct images in the review page, then export again");
  }
  auto loaded = LoadSamples(*labels, *index, shape->tpool, workers, images_note);
  if (!loaded) return base::Fail(std::move(loaded.error()));
  if (loaded->too_short > 0) {
    std::fprintf(stderr, "roost-train: left out %lld images of fewer than %lld steps\n",
                 static_cast<long long>(loaded->too_short),
                 static_cast<long long>(shape->tpool));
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
  std::fprintf(stderr,
               "roost-train: %zu rows held out to judge the models on (%s), %zu for early "
               "stopping, %zu for training, with %lld synthetic images in each epoch; %zu "
               "parameters\n",
               check_set.size(), splitNote(check_split).c_str(), val_set.size(),
               train_set.size(), static_cast<long long>(rehearsal), shape->size);

  std::string mode = s.thresholds;
  if (!hasAllThresholds(meta)) mode = "choose";
  if (mode == "auto") {
    mode = "fit";
    for (size_t i = 0; i < meta.Outputs.size(); i++) {
      if (positives(val_set, i) < s.fit_min) mode = "keep";
    }
    std::fprintf(stderr, "roost-train: %s (fitted only with %lld positives of every output "
                 "among the early-stopping rows)\n",
                 mode == "fit" ? "thresholds fitted on the reviewed rows"
                               : "the starting model's thresholds kept",
                 static_cast<long long>(s.fit_min));
  }

  if ((mode == "choose" || mode == "fit") && val_set.empty()) {
    return base::Fail("no validation images to choose thresholds on; raise -val");
  }

  ProgressLine progress;
  Hooks hooks;
  if (rehearsal > 0) {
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
  // starting model learnt, each as a share, averaged.
  std::vector<Sample> stop_world;
  if (s.stop_world > 0 && s.options.patience > 0) {
    for (Sample& w : WorldSamples(kStoppingSeed, 0, s.stop_world, *index, shape->tpool, workers)) {
      if (w.snr_db >= kClearDb) stop_world.push_back(std::move(w));
    }
  }
  hooks.stop_figure = [&](std::span<const float> p) {
    const nn::Model m = ToModel(meta, *shape, p);
    double sum = 0;
    int parts = 0;
    for (const std::vector<Sample>* set : {&val_set, &stop_world}) {
      if (set->empty()) continue;
      const Predictions pr = PredictModel(m, *set, workers);
      int64_t wrong = 0;
      for (size_t k = 0; k < set->size(); k++) wrong += CategoryOf(m.meta, pr.p[k]) != (*set)[k].category;
      sum += static_cast<double>(wrong) / static_cast<double>(set->size());
      parts++;
    }
    return parts > 0 ? sum / parts : 0.0;
  };
  int64_t best_epoch = s.options.epochs;
  std::vector<float> params = Train(
      *shape, std::move(start), train_set, val_set, s.options,
      [&](const EpochStats& e) {
        progress.Clear();
        if (e.best) best_epoch = e.epoch;
        printEpoch(meta, s.options.epochs, e);
      },
      hooks);
  progress.Clear();
  if (s.options.patience > 0 && !val_set.empty()) {
    std::fprintf(stderr, best_epoch == 0
                             ? "roost-train: no epoch made fewer early-stopping errors than "
                               "the start; the new model keeps the starting weights\n"
                             : "roost-train: keeping epoch %lld, the fewest early-stopping "
                               "errors\n",
                 static_cast<long long>(best_epoch));
  }

  nn::Model model = ToModel(meta, *shape, params);
  if (mode == "choose") {
    const Predictions pr = PredictModel(model, val_set, workers);
    for (size_t i = 0; i < meta.Outputs.size(); i++) {
      model.meta.Thresholds[meta.Outputs[i]] = chosenLevels(pr, val_set, i, s);
    }
  } else if (mode == "fit") {
    // The levels the rule picks are moved onto the template's fixed ones by
    // an affine change of each output's logit, which keeps every ranking.
    const Predictions pr = PredictModel(model, val_set, workers);
    for (size_t i = 0; i < meta.Outputs.size(); i++) {
      const std::array<float, 2> chosen = chosenLevels(pr, val_set, i, s);
      const std::array<float, 2> fixed = meta.Thresholds.at(meta.Outputs[i]);
      FitOutput(*shape, i, chosen, fixed, &params);
      std::fprintf(stderr, "roost-train: %s: levels [%.6g, %.6g] moved to [%.6g, %.6g]\n",
                   meta.Outputs[i].c_str(), chosen[0], chosen[1], fixed[0], fixed[1]);
    }
    model = ToModel(meta, *shape, params);
  }

  // The new model exactly as roost will load it.
  const std::string file_bytes = nn::Save(model);
  auto new_model = nn::Load(bytesOf(file_bytes));
  if (!new_model) {
    return base::Fail("the new model does not load: " + new_model.error().message);
  }
  if (!val_set.empty()) {
    const Predictions pr = PredictModel(*new_model, val_set, workers);
    std::fprintf(stderr, "early-stopping rows (%zu), thresholds %s:\n%s", val_set.size(),
                 mode == "choose" ? "chosen" : mode == "fit" ? "fitted" : "kept",
                 Table(new_model->meta, pr, val_set).c_str());
  }

  // The honest check: rows no training step saw, and the synthetic world.
  const std::vector<JudgedRow> judged = judge(*start_model, *new_model, check_set, workers);
  const Figures before = Measure(judged, false), after = Measure(judged, true);
  std::string report = "held-out rows: " + std::to_string(check_set.size()) + " (" +
                       splitNote(check_split) + ")\n\n";
  std::optional<Figures> world_before, world_after;
  std::string world_line;
  if (s.world > 0) {
    const std::vector<Sample> world =
        WorldSamples(kWorldCheckSeed, 0, s.world, *index, shape->tpool, workers);
    const std::vector<JudgedRow> world_judged = judge(*start_model, *new_model, world, workers);
    world_before = Measure(world_judged, false);
    world_after = Measure(world_judged, true);
    world_line = WorldLine(*world_before, *world_after, s.world) + "\n";
  }
  const GateResult gate =
      Gate(before, after, world_before ? &*world_before : nullptr,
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
  const bool pass = gate.pass && !check_set.empty();
  std::fprintf(stderr, "%s%s\n%s%s",
               report.c_str(), CompareReport(judged, start_version, meta.Version, 30).c_str(),
               world_line.c_str(), verdict.c_str());
  if (!s.report.empty()) {
    report += CompareReport(judged, start_version, meta.Version, judged.size()) + "\n" +
              world_line + verdict;
    if (auto w = writeFile(s.report, report); !w) return base::Fail(std::move(w.error()));
  }
  if (!pass && s.gate == "on") {
    std::fprintf(stderr, "roost-train: not written: %s is kept as it was; -gate off writes the "
                 "new model anyway\n", s.out.c_str());
    return kWorse;
  }

  if (auto w = writeFile(s.out, file_bytes); !w) return base::Fail(std::move(w.error()));
  // Read back what was written, as roost -weights will.
  auto bytes = base::ReadFile(s.out);
  if (!bytes) return base::Fail(std::move(bytes.error()));
  if (*bytes != file_bytes) return base::Fail("the written file differs from the model: " + s.out);
  std::fprintf(stderr, "wrote %s (version %s%s)\n", s.out.c_str(), meta.Version.c_str(),
               pass ? "" : ", written past the gate");
  return 0;
}
}  // namespace

int Main(const std::vector<std::string>& args) {
  Settings s;
  std::vector<std::pair<std::string, std::string>> texts = {
      {"epochs", ""}, {"batch", ""}, {"lr", ""}, {"seed", ""}, {"val", ""},
      {"crop", ""}, {"gain", ""}, {"threads", ""}, {"thresholds", ""},
      {"yes-precision", ""}, {"no-recall", ""}, {"patience", ""}, {"holdout", ""},
      {"rehearse", ""}, {"world", ""}, {"stop-world", ""}, {"fit-min", ""}, {"gate", ""}};
  base::FlagSet flags;
  flags.String("labels", &s.labels);
  flags.String("o", &s.out);
  flags.String("template", &s.template_path);
  flags.String("init", &s.init);
  flags.String("version", &s.version);
  flags.String("images", &s.images);
  flags.String("report", &s.report);
  flags.String("save-default", &s.save_default);
  for (auto& [name, text] : texts) flags.String(name, &text);
  switch (flags.Parse(args)) {
    case base::FlagSet::Outcome::kHelp:
      std::fputs(kUsage, stderr);
      return 0;
    case base::FlagSet::Outcome::kError:
      std::fprintf(stderr, "%s\n", flags.message().c_str());
      std::fputs(kUsage, stderr);
      return 2;
    case base::FlagSet::Outcome::kOk:
      break;
  }
  if (!flags.args().empty() ||
      (s.save_default.empty() && (s.labels.empty() || s.out.empty()))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (auto ok = settle(texts, &s); !ok) {
    std::fprintf(stderr, "roost-train: %s\n", ok.error().message.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto status = run(s);
  if (!status) {
    std::fprintf(stderr, "roost-train: %s\n", status.error().message.c_str());
    return 1;
  }
  return *status;
}

}  // namespace train
