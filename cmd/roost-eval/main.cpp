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
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/flags.h"
#include "base/fs.h"
#include "cmd/roost-eval/report.h"
#include "cmd/roost-synth/synth.h"
#include "cmd/roost-train/parallel.h"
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

std::vector<std::string> splitComma(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',') {
      out.emplace_back();
    } else if (c != '\r' && c != '"') {
      out.back() += c;
    }
  }
  return out;
}

// A labels file in roost-synth's form; its rows are relative to its folder.
base::Status readLabels(const std::string& path, std::vector<evalmodel::Item>* items,
                        std::vector<Source>* sources) {
  auto bytes = base::ReadFile(path);
  if (!bytes) return base::Fail(std::move(bytes.error()));
  std::string text(bytes->begin(), bytes->end());
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> head = splitComma(line);
  int folder = -1, file = -1, category = -1, snr = -1;
  for (int i = 0; i < static_cast<int>(head.size()); i++) {
    if (head[i] == "Folder") folder = i;
    if (head[i] == "Filename") file = i;
    if (head[i] == "Category") category = i;
    if (head[i] == "SNR") snr = i;
  }
  if (folder < 0 || file < 0 || category < 0 || snr < 0) {
    return base::Fail(path + ": want the columns Folder, Filename, Category and SNR");
  }
  const std::string base_dir = path.find('/') == std::string::npos
                                   ? std::string(".")
                                   : path.substr(0, path.rfind('/'));
  while (std::getline(in, line)) {
    if (line.empty() || line == "\r") continue;
    const std::vector<std::string> f = splitComma(line);
    const int need = std::max(std::max(folder, file), std::max(category, snr));
    if (static_cast<int>(f.size()) <= need) return base::Fail(path + ": short row: " + line);
    evalmodel::Item it;
    it.name = f[folder].empty() ? f[file] : f[folder] + "/" + f[file];
    it.label = f[category];
    it.snr_db = std::strtod(f[snr].c_str(), nullptr);
    items->push_back(it);
    sources->push_back({base_dir + "/" + it.name, 0});
  }
  return {};
}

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
  } else if (auto ok = readLabels(labels, &items, &sources); !ok) {
    std::fprintf(stderr, "roost-eval: %s\n", ok.error().message.c_str());
    return 1;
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
    it.category = evalmodel::Category(model->meta(), it.p);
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
    for (const std::string& o : model->meta().Outputs) out << "," << o;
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
  std::fputs(evalmodel::Report(model->meta(), items, clear).c_str(), stdout);
  return 0;
}
