// roost-eval -weights W (-labels labels.csv | -seed S -n N): measures a
// weights file on labelled images. With -labels it reads the images a labels
// file names (roost-synth's form: Folder, Filename, Category, SNR); with -seed
// it draws images 0 … N − 1 of that generator set in memory, the same images
// roost-synth -seed S -n N writes. The report goes to standard output.
//
// roost-eval -weights NEW -baseline OLD -labels table.csv [-images FOLDER]
// compares two models on any labelled table (a reviewed export, a corrected
// results table or roost-synth's labels) the way roost-train judges a new
// model: the same report, and the same gate. "default" names the
// compiled-in model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/flags.h"
#include "base/fs.h"
#include "cmd/roost-eval/labels.h"
#include "cmd/roost-eval/report.h"
#include "synth/synth.h"
#include "default_model/weights.h"
#include "train/compare.h"
#include "train/evaluate.h"
#include "train/labels.h"
#include "train/parallel.h"
#include "train/train.h"
#include "ex7/image.h"
#include "nn/model.h"

namespace {

constexpr char kUsage[] =
    "usage: roost-eval -weights W (-labels labels.csv | -seed S -n N) [-clear 12]"
    " [-threads 0] [-rows out.csv]\n"
    "       roost-eval -weights NEW -baseline OLD -labels table.csv [-images folder]"
    " [-threads 0]\n";

std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A weights file, or the compiled-in model for "default".
base::Result<nn::Model> loadModel(const std::string& path) {
  if (path == "default") return nn::Load(default_model::Weights());
  auto bytes = base::ReadFile(path);
  if (!bytes) return base::Fail(std::move(bytes.error()));
  auto model = nn::Load(bytesOf(*bytes));
  if (!model) return base::Fail(path + ": " + model.error().message);
  return model;
}

// Both models on the rows of a labelled table; the report on standard
// output. Returns the exit status: 0 when the new model passes the gate, 3
// when it does not.
int compare(const std::string& new_path, const std::string& old_path, const std::string& labels,
            const std::string& images, int threads) {
  auto after = loadModel(new_path);
  auto before = loadModel(old_path);
  if (!after || !before) {
    std::fprintf(stderr, "roost-eval: %s\n",
                 (!after ? after.error() : before.error()).message.c_str());
    return 1;
  }
  auto table = train::ReadLabels(labels, images);
  if (!table) {
    std::fprintf(stderr, "roost-eval: %s\n", table.error().message.c_str());
    return 1;
  }
  std::fprintf(stderr, "roost-eval: %s\n", train::ReviewNote(*table).c_str());
  const int workers = train::Workers(threads);
  auto loaded = train::LoadSamples(*table, {0, 1, 2}, 1, workers,
                                   images.empty() ? "the table's folder" : "-images " + images);
  if (!loaded) {
    std::fprintf(stderr, "roost-eval: %s\n", loaded.error().message.c_str());
    return 1;
  }
  const std::vector<train::Sample>& rows = loaded->samples;
  const train::Predictions a = train::PredictModel(*before, rows, workers);
  const train::Predictions b = train::PredictModel(*after, rows, workers);
  std::vector<train::JudgedRow> judged(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    judged[i] = {rows[i].name, rows[i].category, rows[i].snr_db,
                 train::CategoryOf(before->meta, a.p[i]), train::CategoryOf(after->meta, b.p[i])};
  }
  const train::GateResult gate = train::Gate(train::Measure(judged, false),
                                             train::Measure(judged, true), nullptr, nullptr);
  std::string out = "rows: " + std::to_string(rows.size()) + "\n\n" +
                    train::CompareReport(judged, before->meta.Version, after->meta.Version,
                                         judged.size());
  out += gate.pass ? "\ngate: passed, the new model is no worse on these rows\n"
                   : "\ngate: failed, the new model is worse on these rows:\n";
  for (const std::string& r : gate.reasons) out += "  " + r + "\n";
  std::fputs(out.c_str(), stdout);
  return gate.pass ? 0 : 3;
}

struct Source {
  std::string path;  // file to read; empty for a generated image
  uint64_t index = 0;
};

bool number(const std::string& text, double* v) {
  if (text.empty()) return true;
  char* end = nullptr;
  *v = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::string weights, labels, seed_text, n_text, clear_text, threads_text, rows, baseline,
      images;
  base::FlagSet flags;
  flags.String("weights", &weights);
  flags.String("labels", &labels);
  flags.String("seed", &seed_text);
  flags.String("n", &n_text);
  flags.String("clear", &clear_text);
  flags.String("threads", &threads_text);
  flags.String("rows", &rows);
  flags.String("baseline", &baseline);
  flags.String("images", &images);
  switch (flags.Parse(std::vector<std::string>(argv + 1, argv + argc))) {
    case base::FlagSet::Outcome::kHelp:
      std::fputs(kUsage, stderr);
      return 0;
    case base::FlagSet::Outcome::kError:
      std::fprintf(stderr, "%s\n%s", flags.message().c_str(), kUsage);
      return 2;
    case base::FlagSet::Outcome::kOk:
      break;
  }
  double seed = 0, n = 0, clear = synth::kClearSnrDb, threads = 0;
  if (!baseline.empty()) {
    if (!flags.args().empty() || weights.empty() || labels.empty() || !seed_text.empty() ||
        !number(threads_text, &threads)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    return compare(weights, baseline, labels, images, static_cast<int>(threads));
  }
  const bool generated = !seed_text.empty();
  if (!flags.args().empty() || weights.empty() || generated == !labels.empty() ||
      generated == n_text.empty() || !number(seed_text, &seed) || !number(n_text, &n) ||
      !number(clear_text, &clear) || !number(threads_text, &threads) || seed < 0 || n < 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  auto model = loadModel(weights);
  if (!model) {
    std::fprintf(stderr, "roost-eval: %s\n", model.error().message.c_str());
    return 1;
  }

  std::vector<evalmodel::Item> items;
  std::vector<Source> sources;
  if (generated) {
    items.resize(static_cast<size_t>(n));
    for (uint64_t i = 0; i < static_cast<uint64_t>(n); i++) sources.push_back({"", i});
  } else {
    auto labelled = evalmodel::ReadLabels(labels);
    if (!labelled) {
      std::fprintf(stderr, "roost-eval: %s\n", labelled.error().message.c_str());
      return 1;
    }
    for (evalmodel::Labelled& l : *labelled) {
      items.push_back(std::move(l.item));
      sources.push_back({std::move(l.path), 0});
    }
  }

  const synth::Options options;
  std::vector<std::string> errors(items.size());
  train::ParallelFor(static_cast<int64_t>(items.size()), train::Workers(static_cast<int>(threads)),
                     [&](int64_t k, int) {
    evalmodel::Item& it = items[static_cast<size_t>(k)];
    const Source& src = sources[static_cast<size_t>(k)];
    int64_t steps = 0;
    std::vector<uint8_t> pixels;
    if (src.path.empty()) {
      synth::Sample s = synth::Generate(static_cast<uint64_t>(seed), src.index, options);
      it.name = "image " + std::to_string(src.index);
      it.label = std::string(synth::CategoryName(s.category));
      it.snr_db = std::round(s.snr_db * 10) / 10 + 0.0;  // as labels.csv records it, never -0
      steps = s.steps;
      pixels = std::move(s.pixels);
    } else {
      auto image = ex7::Read(src.path);
      if (!image) {
        errors[static_cast<size_t>(k)] = image.error().message;
        return;
      }
      steps = image->steps;
      pixels = std::move(image->pixels);
    }
    auto p = model->Forward(ex7::Normalise(steps, pixels), steps);
    if (!p) {
      errors[static_cast<size_t>(k)] = p.error().message;
      return;
    }
    it.p = *p;
    it.category = evalmodel::Category(model->meta, it.p);
  });
  int64_t failed = 0;
  for (const std::string& e : errors) {
    if (e.empty()) continue;
    if (failed++ < 5) std::fprintf(stderr, "roost-eval: %s\n", e.c_str());
  }
  if (failed > 0) std::fprintf(stderr, "roost-eval: %lld images failed\n", static_cast<long long>(failed));

  if (!rows.empty()) {
    std::ofstream out(rows);
    out << "Name,Label,SNR,Category";
    for (const std::string& o : model->meta.Outputs) out << "," << o;
    out << "\n";
    for (const evalmodel::Item& it : items) {
      out << it.name << "," << it.label << "," << it.snr_db << "," << it.category;
      for (float v : it.p) out << "," << v;
      out << "\n";
    }
    if (!out) {
      std::fprintf(stderr, "roost-eval: cannot write %s\n", rows.c_str());
      return 1;
    }
  }
  std::fputs(evalmodel::Report(model->meta, items, clear).c_str(), stdout);
  return 0;
}
