// roost-eval -weights W (-labels labels.csv | -seed S -n N): measures a
// weights file on labelled images. With -labels it reads the images a labels
// file names (roost-synth's form: Folder, Filename, Category, SNR); with -seed
// it draws images 0 … N − 1 of that generator set in memory, the same images
// roost-synth -seed S -n N writes. The report goes to standard output.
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
#include "cmd/roost-eval/labels.h"
#include "cmd/roost-eval/report.h"
#include "synth/synth.h"
#include "ex7/image.h"
#include "nn/load_file.h"
#include "nn/model.h"

namespace {

constexpr char kUsage[] =
    "usage: roost-eval -weights W (-labels labels.csv | -seed S -n N) [-clear 12]"
    " [-threads 0] [-rows out.csv]\n";

struct Source {
  std::string path;  // file to read; empty for a generated image
  uint64_t index = 0;
};

int evalMain(const std::vector<std::string>& args) {
  std::string weights, labels, rows;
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
  const bool generated = flags.Given("seed");
  if (!flags.args().empty() || weights.empty() || generated == !labels.empty() ||
      generated != flags.Given("n")) {
    base::WriteStderr(kUsage);
    return 2;
  }

  auto model = nn::LoadFile(weights);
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
    auto labelled = evalmodel::ReadLabels(labels);
    if (!labelled) {
      base::WriteStderr("roost-eval: " + labelled.error().message + "\n");
      return 1;
    }
    for (evalmodel::Labelled& l : *labelled) {
      items.push_back(std::move(l.item));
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
    it.category = evalmodel::Category(model->meta(), it.p);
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
