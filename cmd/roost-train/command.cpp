#include "cmd/roost-train/command.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <utility>

#include "base/error.h"
#include "base/flags.h"
#include "base/fs.h"
#include "base/parallel.h"
#include "base/replace_file.h"
#include "base/stderr.h"
#include "train/evaluate.h"
#include "train/labels.h"
#include "train/network.h"
#include "cmd/roost-train/template_meta.h"
#include "nn/load_file.h"
#include "train/evaluate.h"
#include "train/labels.h"
#include "train/network.h"
#include "train/train.h"
#include "nn/save.h"

namespace train {
namespace {

struct Settings {
  std::string labels, out, template_path, init, version, thresholds = "keep";
  Options options;
  double val = 0.2;
  double yes_precision = 0.95;
  double no_recall = 0.98;
};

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
  base::WriteStderr(line + "\n");
}

// The parameters of a weights file whose network has the shape's layers, in
// the flat order; its header's version and thresholds do not matter.
base::Result<std::vector<float>> initialParams(const std::string& path, const Shape& shape) {
  auto m = nn::LoadFile(path);
  if (!m) return base::Fail("-init: " + m.error().message);
  const nn::Weights& w = m->weights();
  bool same = w.convs.size() == shape.convs.size() && w.meta.Hidden == shape.hidden &&
              static_cast<int64_t>(w.meta.Outputs.size()) == shape.outputs &&
              w.meta.Bins == shape.bins;
  for (size_t l = 0; same && l < shape.convs.size(); l++) {
    const nn::ConvMeta &a = w.convs[l].meta, &b = shape.convs[l];
    same = a.In == b.In && a.Out == b.Out && a.PoolT == b.PoolT && a.PoolF == b.PoolF;
  }
  if (!same) return base::Fail("-init " + path + ": its network differs from the template's");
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

base::Status run(const Settings& s) {
  nn::Meta meta = DefaultMeta();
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
  if (!s.version.empty()) meta.Version = s.version;
  const bool choose = s.thresholds == "choose" || !hasAllThresholds(meta);
  const bool fit = !choose && s.thresholds == "fit";

  auto labels = ReadLabels(s.labels);
  if (!labels) return base::Fail(std::move(labels.error()));
  // Before hours of training, not after: the weights must not land on a file
  // the run reads.
  std::vector<std::string> inputs = {s.labels};
  if (!s.template_path.empty()) inputs.push_back(s.template_path);
  if (!s.init.empty()) inputs.push_back(s.init);
  for (const Label& label : labels->items) inputs.push_back(label.path);
  if (auto own = base::RefuseInputAsOutput(s.out, inputs); !own) return own;
  if (std::string note = SkipNote(*labels); !note.empty()) {
    base::WriteStderr("roost-train: " + note + "\n");
  }
  const int workers = base::Workers(s.options.workers);
  auto loaded = LoadSamples(*labels, *index, shape->tpool, workers);
  if (!loaded) return base::Fail(std::move(loaded.error()));
  if (loaded->too_short > 0) {
    base::WriteStderr("roost-train: left out " + std::to_string(loaded->too_short) +
                      " images of fewer than " + std::to_string(shape->tpool) + " steps\n");
  }
  std::vector<Sample> train_set, val_set;
  SplitSamples(std::move(loaded->samples), s.val, s.options.seed, &train_set, &val_set);
  if (train_set.empty()) return base::Fail("no training images in " + s.labels);
  if (auto both = hasBothKinds(meta, train_set); !both) return both;
  if ((choose || fit) && val_set.empty()) {
    return base::Fail("no validation images to choose thresholds on; raise -val");
  }
  base::WriteStderr("roost-train: " + std::to_string(train_set.size()) + " training and " +
                    std::to_string(val_set.size()) + " validation images, " +
                    std::to_string(shape->size) + " parameters, " + std::to_string(workers) +
                    (workers == 1 ? " thread\n" : " threads\n"));

  std::vector<float> start;
  if (s.init.empty()) {
    start = HeInit(*shape, s.options.seed);
  } else {
    auto p = initialParams(s.init, *shape);
    if (!p) return base::Fail(std::move(p.error()));
    start = std::move(*p);
  }
  // A network too large to run is refused now, not after the training; the
  // compiles below are then of the same shape.
  if (auto m = nn::Compile(ToWeights(meta, *shape, start)); !m) {
    return base::Fail(std::move(m.error()));
  }
  auto trained = Train(*shape, std::move(start), train_set, val_set, s.options,
                       [&](const EpochStats& e) { printEpoch(meta, s.options.epochs, e); });
  if (!trained) return base::Fail(std::move(trained.error()));
  std::vector<float> params = std::move(*trained);

  nn::Weights weights = ToWeights(meta, *shape, params);
  if (choose) {
    auto pr = PredictModel(*nn::Compile(weights), val_set, workers);
    if (!pr) return base::Fail(std::move(pr.error()));
    for (size_t i = 0; i < meta.Outputs.size(); i++) {
      weights.meta.Thresholds[meta.Outputs[i]] = chosenLevels(*pr, val_set, i, s);
    }
  } else if (fit) {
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

  if (auto written = base::ReplaceWith(s.out, nn::Save(weights)); !written) return written;
  // Read back what was written, as roost -weights will.
  auto loaded_model = nn::LoadFile(s.out);
  if (!loaded_model) {
    return base::Fail("the written file does not load: " + loaded_model.error().message);
  }
  if (!val_set.empty()) {
    auto pr = PredictModel(*loaded_model, val_set, workers);
    if (!pr) return base::Fail(std::move(pr.error()));
    base::WriteStderr("validation (" + std::to_string(val_set.size()) + " images, thresholds " +
                      (choose ? "chosen" : fit ? "of the template, fitted" : "of the template") +
                      "):\n" + Table(loaded_model->meta(), *pr, val_set));
  }
  base::WriteStderr("wrote " + s.out + "\n");
  return {};
}

}  // namespace

int Main(const std::vector<std::string>& args) {
  Settings s;
  Options& o = s.options;
  int64_t threads = o.workers;
  base::FlagSet flags;
  flags.String("labels", &s.labels);
  flags.String("o", &s.out);
  flags.String("template", &s.template_path);
  flags.String("init", &s.init);
  flags.String("version", &s.version);
  // The bounds keep every size the run allocates from them (a batch's
  // gradients, the step count) far from exhausting memory or 64 bits.
  flags.Int("epochs", &o.epochs, 0, 1000000);
  flags.Int("batch", &o.batch, 1, 1024);
  flags.Float("lr", &o.lr, 0, 1);
  flags.Unsigned("seed", &o.seed, UINT64_MAX);
  flags.Float("val", &s.val, 0, 0.9);
  flags.Int("crop", &o.crop, 0, int64_t{1} << 30);
  flags.Float("gain", &o.gain, 0, 0.9);
  flags.Int("threads", &threads, 0, 1024);
  flags.Choice("thresholds", &s.thresholds, {"keep", "choose", "fit"});
  flags.Float("yes-precision", &s.yes_precision, 0, 1);
  flags.Float("no-recall", &s.no_recall, 0, 1);
  switch (flags.Parse(args)) {
    case base::FlagSet::Outcome::kHelp:
      base::WriteStderr(kUsage);
      return 0;
    case base::FlagSet::Outcome::kError:
      base::WriteStderr(flags.message() + "\n" + kUsage);
      return 2;
    case base::FlagSet::Outcome::kOk:
      break;
  }
  if (!flags.args().empty() || s.labels.empty() || s.out.empty()) {
    base::WriteStderr(kUsage);
    return 2;
  }
  o.workers = static_cast<int>(threads);
  if (auto ok = run(s); !ok) {
    base::WriteStderr("roost-train: " + ok.error().message + "\n");
    return ok.error().Is(base::ErrOutputIsInput) ? 2 : 1;
  }
  return 0;
}

}  // namespace train
