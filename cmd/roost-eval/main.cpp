// roost-eval -weights W (-labels labels.csv | -seed S -n N): measures a
// weights file on labelled images. With -labels it reads the images a labels
// file names (roost-synth's form: Folder, Filename, Category, SNR); with -seed
// it draws images 0 … N − 1 of that generator set in memory, the same images
// roost-synth -seed S -n N writes. The report goes to standard output.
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
#include "train/parallel.h"
#include "ex7/image.h"
#include "nn/model.h"

namespace {

constexpr char kUsage[] =
    "usage: roost-eval -weights W (-labels labels.csv | -seed S -n N) [-clear 12]"
    " [-threads 0] [-rows out.csv]\n";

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
  std::string weights, labels, seed_text, n_text, clear_text, threads_text, rows;
  base::FlagSet flags;
  flags.String("weights", &weights);
  flags.String("labels", &labels);
  flags.String("seed", &seed_text);
  flags.String("n", &n_text);
  flags.String("clear", &clear_text);
  flags.String("threads", &threads_text);
  flags.String("rows", &rows);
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
  const bool generated = !seed_text.empty();
  if (!flags.args().empty() || weights.empty() || generated == !labels.empty() ||
      generated == n_text.empty() || !number(seed_text, &seed) || !number(n_text, &n) ||
      !number(clear_text, &clear) || !number(threads_text, &threads) || seed < 0 || n < 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  auto bytes = base::ReadFile(weights);
  if (!bytes) {
    std::fprintf(stderr, "roost-eval: %s\n", bytes.error().message.c_str());
    return 1;
  }
  auto model = nn::Load(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  if (!model) {
    std::fprintf(stderr, "roost-eval: %s: %s\n", weights.c_str(), model.error().message.c_str());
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
