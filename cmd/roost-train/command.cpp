#include "cmd/roost-train/command.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <utility>

#include "base/error.h"
#include "base/flags.h"
#include "base/fs.h"
#include "cmd/roost-train/evaluate.h"
#include "cmd/roost-train/labels.h"
#include "cmd/roost-train/network.h"
#include "cmd/roost-train/parallel.h"
#include "cmd/roost-train/template_meta.h"
#include "cmd/roost-train/train.h"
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
    } else if (name == "shift") {
      auto v = wholeNumber(name, text, 0);
      if (!v) return base::Fail(v.error());
      if (*v > 8) return base::Fail("-shift " + text + ": want at most 8 bins");
      s->options.shift = *v;
    } else if (name == "background") {
      auto v = number(name, text, 0, 60);
      if (!v) return base::Fail(v.error());
      s->options.background = *v;
    } else if (name == "thresholds") {
      if (text != "keep" && text != "choose" && text != "fit") {
        return base::Fail("-thresholds " + text + ": want keep, choose or fit");
      }
      s->thresholds = text;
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
  std::fprintf(stderr, "%s\n", line.c_str());
}

// The parameters of a weights file whose network has the shape's layers, in
// the flat order; its header's version and thresholds do not matter.
base::Result<std::vector<float>> initialParams(const std::string& path, const Shape& shape) {
  auto bytes = base::ReadFile(path);
  if (!bytes) return base::Fail(std::move(bytes.error()));
  auto m = nn::Load(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()),
                                             bytes->size()));
  if (!m) return base::Fail("-init " + path + ": " + m.error().message);
  bool same = m->convs.size() == shape.convs.size() && m->meta.Hidden == shape.hidden &&
              static_cast<int64_t>(m->meta.Outputs.size()) == shape.outputs &&
              m->meta.Bins == shape.bins;
  for (size_t l = 0; same && l < shape.convs.size(); l++) {
    const nn::ConvMeta &a = m->convs[l].meta, &b = shape.convs[l];
    same = a.In == b.In && a.Out == b.Out && a.PoolT == b.PoolT && a.PoolF == b.PoolF;
  }
  if (!same) return base::Fail("-init " + path + ": its network differs from the template's");
  std::vector<float> p(shape.size);
  auto put = [&](Slice at, const std::vector<float>& v) {
    std::copy(v.begin(), v.end(), p.begin() + static_cast<std::ptrdiff_t>(at.offset));
  };
  for (size_t l = 0; l < shape.convs.size(); l++) {
    put(shape.w[l], m->convs[l].w);
    put(shape.b[l], m->convs[l].b);
  }
  put(shape.dw, m->dw);
  put(shape.db, m->db);
  put(shape.hw, m->hw);
  put(shape.hb, m->hb);
  return p;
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
  if (std::string note = SkipNote(*labels); !note.empty()) {
    std::fprintf(stderr, "roost-train: %s\n", note.c_str());
  }
  const int workers = Workers(s.options.workers);
  auto loaded = LoadSamples(*labels, *index, shape->tpool, workers);
  if (!loaded) return base::Fail(std::move(loaded.error()));
  if (loaded->too_short > 0) {
    std::fprintf(stderr, "roost-train: left out %lld images of fewer than %lld steps\n",
                 static_cast<long long>(loaded->too_short),
                 static_cast<long long>(shape->tpool));
  }
  std::vector<Sample> train_set, val_set;
  SplitSamples(std::move(loaded->samples), s.val, s.options.seed, &train_set, &val_set);
  if (train_set.empty()) return base::Fail("no training images in " + s.labels);
  if ((choose || fit) && val_set.empty()) {
    return base::Fail("no validation images to choose thresholds on; raise -val");
  }
  std::fprintf(stderr, "roost-train: %zu training and %zu validation images, %zu parameters\n",
               train_set.size(), val_set.size(), shape->size);

  std::vector<float> start;
  if (s.init.empty()) {
    start = HeInit(*shape, s.options.seed);
  } else {
    auto p = initialParams(s.init, *shape);
    if (!p) return base::Fail(std::move(p.error()));
    start = std::move(*p);
  }
  std::vector<float> params = Train(
      *shape, std::move(start), train_set, val_set, s.options,
      [&](const EpochStats& e) { printEpoch(meta, s.options.epochs, e); });

  nn::Model model = ToModel(meta, *shape, params);
  if (choose) {
    const Predictions pr = PredictModel(model, val_set, workers);
    for (size_t i = 0; i < meta.Outputs.size(); i++) {
      model.meta.Thresholds[meta.Outputs[i]] = chosenLevels(pr, val_set, i, s);
    }
  } else if (fit) {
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

  {
    auto file = base::OutputFile::Create(s.out);
    if (!file) return base::Fail(std::move(file.error()));
    if (auto w = file->Write(nn::Save(model)); !w) return w;
    if (auto c = file->Close(); !c) return c;
  }
  // Read back what was written, as roost -weights will.
  auto bytes = base::ReadFile(s.out);
  if (!bytes) return base::Fail(std::move(bytes.error()));
  auto loaded_model = nn::Load(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  if (!loaded_model) {
    return base::Fail("the written file does not load: " + loaded_model.error().message);
  }
  if (!val_set.empty()) {
    const Predictions pr = PredictModel(*loaded_model, val_set, workers);
    std::fprintf(stderr, "validation (%zu images, thresholds %s):\n%s", val_set.size(),
                 choose ? "chosen" : fit ? "of the template, fitted" : "of the template",
                 Table(loaded_model->meta, pr, val_set).c_str());
  }
  std::fprintf(stderr, "wrote %s\n", s.out.c_str());
  return {};
}

}  // namespace

int Main(const std::vector<std::string>& args) {
  Settings s;
  std::vector<std::pair<std::string, std::string>> texts = {
      {"epochs", ""}, {"batch", ""}, {"lr", ""}, {"seed", ""}, {"val", ""},
      {"crop", ""}, {"gain", ""}, {"threads", ""}, {"thresholds", ""},
      {"yes-precision", ""}, {"no-recall", ""},
      // Field-data augmentations.
      {"shift", ""}, {"background", ""}};
  base::FlagSet flags;
  flags.String("labels", &s.labels);
  flags.String("o", &s.out);
  flags.String("template", &s.template_path);
  flags.String("init", &s.init);
  flags.String("version", &s.version);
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
  if (!flags.args().empty() || s.labels.empty() || s.out.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (auto ok = settle(texts, &s); !ok) {
    std::fprintf(stderr, "roost-train: %s\n", ok.error().message.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (auto ok = run(s); !ok) {
    std::fprintf(stderr, "roost-train: %s\n", ok.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace train
