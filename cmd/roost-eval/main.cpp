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
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/flags.h"
#include "base/fs.h"
#include "base/main.h"
#include "base/parallel.h"
#include "base/replace_file.h"
#include "base/stderr.h"
#include "cmd/roost-eval/report.h"
#include "default_model/weights.h"
#include "synth/synth.h"
#include "ex7/image.h"
#include "nn/load_file.h"
#include "nn/model.h"
#include "results/category_of.h"
#include "train/compare.h"
#include "train/evaluate.h"
#include "results/labels.h"
#include "train/train.h"

namespace {

constexpr char kUsage[] =
    "usage: roost-eval -weights W (-labels labels.csv | -seed S -n N) [-clear 12]"
    " [-threads 0] [-rows out.csv]\n"
    "       roost-eval -weights NEW -baseline OLD -labels table.csv [-images folder]"
    " [-threads 0]\n";

// A weights file, or the compiled-in model for "default".
base::Result<nn::Model> loadModel(const std::string& path) {
  if (path == "default") return nn::Load(default_model::Weights());
  return nn::LoadFile(path);
}

// Both models on the rows of a labelled table; the report on standard
// output. Returns the exit status: 0 when the new model passes the gate, 3
// when it does not.
int compare(const std::string& new_path, const std::string& old_path, const std::string& labels,
            const std::string& images, int threads) {
  auto after = loadModel(new_path);
  auto before = loadModel(old_path);
  if (!after || !before) {
    base::WriteStderr("roost-eval: " + (!after ? after.error() : before.error()).message + "\n");
    return 1;
  }
  auto table = results::ReadLabels(labels, images);
  if (!table) {
    base::WriteStderr("roost-eval: " + table.error().message + "\n");
    return 1;
  }
  base::WriteStderr("roost-eval: " + results::ReviewNote(*table) + "\n");
  const int workers = base::Workers(threads);
  auto loaded = train::LoadSamples(*table, {0, 1, 2}, 1, workers,
                                   images.empty() ? "the table's folder" : "-images " + images);
  if (!loaded) {
    base::WriteStderr("roost-eval: " + loaded.error().message + "\n");
    return 1;
  }
  const std::vector<train::Sample>& rows = loaded->samples;
  auto a = train::PredictModel(*before, rows, workers);
  auto b = train::PredictModel(*after, rows, workers);
  if (!a || !b) {
    base::WriteStderr("roost-eval: " + (!a ? a.error() : b.error()).message + "\n");
    return 1;
  }
  std::vector<train::JudgedRow> judged(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    judged[i] = {rows[i].name, rows[i].category, rows[i].snr_db,
                 std::string(results::Text(results::CategoryOf(before->meta(), a->p[i]))),
                 std::string(results::Text(results::CategoryOf(after->meta(), b->p[i])))};
  }
  const train::GateResult gate = train::Gate(train::Measure(judged, false),
                                             train::Measure(judged, true), nullptr, nullptr);
  std::string out = "rows: " + std::to_string(rows.size()) + "\n\n" +
                    train::CompareReport(judged, before->meta().Version, after->meta().Version,
                                         judged.size());
  out += gate.pass ? "\ngate: passed, the new model is no worse on these rows\n"
                   : "\ngate: failed, the new model is worse on these rows:\n";
  for (const std::string& r : gate.reasons) out += "  " + r + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return gate.pass ? 0 : 3;
}

struct Source {
  std::string path;  // file to read; empty for a generated image
  uint64_t index = 0;
};

int evalMain(const std::vector<std::string>& args) {
  std::string weights, labels, rows, baseline, images;
  uint64_t seed = 0;
  int64_t n = 0, threads = 0;
  double clear = synth::kClearSnrDb;
  base::FlagSet flags;
  flags.String("weights", &weights);
  flags.String("labels", &labels);
  flags.Unsigned("seed", &seed, UINT64_MAX);
  // Every image drawn keeps a row of the report in memory.
  flags.Int("n", &n, 0, 1000000);
  flags.Float("clear", &clear, -100, 100);
  flags.Int("threads", &threads, 0, 1024);
  flags.String("rows", &rows);
  flags.String("baseline", &baseline);
  flags.String("images", &images);
  if (auto done = base::ParseOptions(flags, args, kUsage)) return *done;
  if (!baseline.empty()) {
    if (!flags.args().empty() || weights.empty() || labels.empty() || flags.Given("seed") ||
        flags.Given("n") || !rows.empty()) {
      base::WriteStderr(kUsage);
      return 2;
    }
    return compare(weights, baseline, labels, images, static_cast<int>(threads));
  }
  const bool generated = flags.Given("seed");
  if (!flags.args().empty() || weights.empty() || generated == !labels.empty() ||
      generated != flags.Given("n")) {
    base::WriteStderr(kUsage);
    return 2;
  }

  auto model = loadModel(weights);
  if (!model) {
    base::WriteStderr("roost-eval: " + model.error().message + "\n");
    return 1;
  }

  std::vector<evalmodel::Item> items;
  std::vector<Source> sources;
  if (generated) {
    items.resize(static_cast<size_t>(n));
    for (uint64_t i = 0; i < static_cast<uint64_t>(n); i++) sources.push_back({"", i});
  } else {
    auto labelled = results::ReadLabels(labels);
    if (!labelled) {
      base::WriteStderr("roost-eval: " + labelled.error().message + "\n");
      return 1;
    }
    if (std::string note = results::SkipNote(*labelled); !note.empty()) {
      base::WriteStderr("roost-eval: " + note + "\n");
    }
    for (results::Label& l : labelled->items) {
      evalmodel::Item item;
      item.name = std::move(l.name);
      item.label = std::move(l.category);
      item.snr_db = l.snr_db;
      items.push_back(std::move(item));
      sources.push_back({std::move(l.path), 0});
    }
  }

  if (!rows.empty()) {
    std::vector<std::string> inputs = {weights};
    if (!labels.empty()) inputs.push_back(labels);
    for (const Source& src : sources) {
      if (!src.path.empty()) inputs.push_back(src.path);
    }
    if (auto own = base::RefuseInputAsOutput(rows, inputs); !own) {
      std::fprintf(stderr, "roost-eval: %s\n", own.error().message.c_str());
      return 2;
    }
  }

  const synth::Options options;
  std::vector<std::string> errors(items.size());
  auto ran = base::ParallelFor(static_cast<int64_t>(items.size()),
                               base::Workers(static_cast<int>(threads)), [&](int64_t k, int) {
    evalmodel::Item& it = items[static_cast<size_t>(k)];
    const Source& src = sources[static_cast<size_t>(k)];
    int64_t steps = 0;
    std::vector<uint8_t> pixels;
    if (src.path.empty()) {
      synth::Sample s = synth::Generate(seed, src.index, options);
      it.name = "image " + std::to_string(src.index);
      it.label = std::string(synth::CategoryName(s.category));
      it.snr_db = std::round(s.snr_db * 10) / 10 + 0.0;  // as labels.csv records it, never -0
      steps = s.steps;
      pixels = std::move(s.pixels);
    } else {
      auto image = ex7::Read(src.path);
      if (!image) {
        errors[static_cast<size_t>(k)] = ex7::NamingFile(src.path, image.error()).message;
        return;
      }
      steps = image->steps;
      pixels = std::move(image->pixels);
    }
    auto p = model->Forward(ex7::Normalise(steps, pixels), steps);
    if (!p) {
      errors[static_cast<size_t>(k)] = it.name + ": " + p.error().message;
      return;
    }
    it.p = *p;
    it.category = results::Text(results::CategoryOf(model->meta(), it.p));
  });
  if (!ran) {
    base::WriteStderr("roost-eval: " + ran.error().message + "\n");
    return 1;
  }
  int64_t failed = 0;
  for (const std::string& e : errors) {
    if (e.empty()) continue;
    if (failed++ < 5) base::WriteStderr("roost-eval: " + e + "\n");
  }
  if (failed > 0) base::WriteStderr("roost-eval: " + std::to_string(failed) + " images failed\n");

  if (!rows.empty()) {
    std::ostringstream out;
    out << "Name,Label,SNR,Category";
    for (const std::string& o : model->meta().Outputs) out << "," << o;
    out << "\n";
    for (const evalmodel::Item& it : items) {
      out << it.name << "," << it.label << "," << it.snr_db << "," << it.category;
      for (float v : it.p) out << "," << v;
      out << "\n";
    }
    if (auto written = base::ReplaceWith(rows, out.str()); !written) {
      base::WriteStderr("roost-eval: " + written.error().message + "\n");
      return 1;
    }
  }
  const std::string report = evalmodel::Report(model->meta(), items, clear);
  std::fwrite(report.data(), 1, report.size(), stdout);
  // The report covers the images that were read; a measurement that lost
  // some must not pass for a whole one.
  return failed > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return base::RunMain("roost-eval", argc, argv, evalMain); }
