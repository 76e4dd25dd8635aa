// roost-eval -weights W (-labels labels.csv | -seed S -n N): measures a
// weights file on labelled images. With -labels it reads the images a labels
// file names (roost-synth's form: Folder, Filename, Category, SNR); with -seed
// it draws images 0 … N − 1 of that generator set in memory, the same images
// roost-synth -seed S -n N writes. The report goes to standard output; a
// labels file with "Scene" and "Level" columns (a loudness ladder) adds a
// section per level. A model with a weight that is not a finite number is
// refused, and so is a labels file that repeats its header or names an
// image twice.
//
// With -hard-negatives LEVEL or -hard-positives SNR it also mines a pool:
// the images the model still gets wrong move to -hard-out, listed in
// -hard-labels, for the next round of training (tools/train-default.sh).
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
#include <new>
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
#include "cmd/roost-eval/hard.h"
#include "cmd/roost-eval/model_check.h"
#include "cmd/roost-eval/report.h"
#include "cmd/roost-eval/rows_check.h"
#include "base/path.h"
#include "default_model/weights.h"
#include "synth/synth.h"
#include "ex7/image.h"
#include "nn/load_file.h"
#include "nn/model.h"
#include "results/category_of.h"
#include "train/compare.h"
#include "train/evaluate.h"
#include "results/labels.h"
#include "results/table.h"
#include "train/train.h"

namespace {

constexpr char kUsage[] =
    "usage: roost-eval -weights W (-labels labels.csv | -seed S -n N) [-clear 12]"
    " [-threads 0] [-rows out.csv]\n"
    "       roost-eval -weights W -labels pool/labels.csv (-hard-negatives LEVEL |"
    " -hard-positives SNR) -hard-out folder -hard-labels hard.csv [-threads 0]\n"
    "       roost-eval -weights NEW -baseline OLD -labels table.csv [-images folder]"
    " [-threads 0]\n";

// What the tool is doing, for the one line that running out of memory gets.
std::string doing = "starting";

// A weights file, or the compiled-in model for "default"; refused when a
// weight is not a finite number, which would make every probability NaN.
base::Result<nn::Model> loadModel(const std::string& path) {
  doing = "loading " + path;
  auto model = path == "default" ? nn::Load(default_model::Weights()) : nn::LoadFile(path);
  if (!model) return model;
  if (auto finite = evalmodel::CheckFinite(model->weights(), path); !finite) {
    return base::Fail(finite.error());
  }
  return model;
}

// The labels file at path, refused when it repeats its header or names an
// image twice; images "" is the file's own folder.
base::Result<results::Labels> readLabels(const std::string& path, const std::string& images) {
  doing = "reading " + path;
  auto text = results::ReadTableText(path);
  if (!text) return base::Fail(text.error());
  if (auto rows = evalmodel::CheckRows(*text); !rows) {
    return base::Fail(path + ": " + rows.error().message);
  }
  auto labels = results::ParseLabels(*text, images.empty() ? base::Split(path).first : images);
  if (!labels) return base::Fail(path + ": " + labels.error().message);
  return labels;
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
  auto table = readLabels(labels, images);
  if (!table) {
    base::WriteStderr("roost-eval: " + table.error().message + "\n");
    return 1;
  }
  base::WriteStderr("roost-eval: " + results::ReviewNote(*table) + "\n");
  if (std::string note = results::SkipNote(*table); !note.empty()) {
    base::WriteStderr("roost-eval: " + note + "\n");
  }
  doing = "measuring the models on " + labels;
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

// The images to measure: drawn by the generator, or named by a labels file
// (whose pool images are then also listed for hard-example mining).
struct Inputs {
  std::vector<evalmodel::Item> items;
  std::vector<Source> sources;
  std::vector<evalmodel::PoolImage> pool;
  std::string note;  // about the rows of the labels left out
};

base::Result<Inputs> inputsFrom(const std::string& labels, int64_t n) {
  Inputs in;
  if (labels.empty()) {
    in.items.resize(static_cast<size_t>(n));
    for (uint64_t i = 0; i < static_cast<uint64_t>(n); i++) in.sources.push_back({"", i});
    return in;
  }
  auto labelled = readLabels(labels, "");
  if (!labelled) return base::Fail(labelled.error());
  in.note = results::SkipNote(*labelled);
  for (results::Label& l : labelled->items) {
    evalmodel::Item item;
    item.label = std::move(l.category);
    item.snr_db = l.snr_db;
    item.scene = l.scene;
    item.level_db = l.level_db;
    const std::string filename = l.folder.empty() ? l.name : l.name.substr(l.folder.size() + 1);
    in.pool.push_back({l.path, l.folder, filename});
    item.name = std::move(l.name);
    in.items.push_back(std::move(item));
    in.sources.push_back({std::move(l.path), 0});
  }
  return in;
}

// Each image's probabilities and category, on every worker; the messages of
// the images that failed (empty for the others).
base::Result<std::vector<std::string>> classify(const nn::Model& model, uint64_t seed, Inputs& in,
                                                int threads) {
  doing = "classifying the images";
  const synth::Options options;
  std::vector<std::string> errors(in.items.size());
  auto ran = base::ParallelFor(static_cast<int64_t>(in.items.size()), base::Workers(threads),
                               [&](int64_t k, int) {
    evalmodel::Item& it = in.items[static_cast<size_t>(k)];
    const Source& src = in.sources[static_cast<size_t>(k)];
    std::string& error = errors[static_cast<size_t>(k)];
    try {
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
          error = ex7::NamingFile(src.path, image.error()).message;
          return;
        }
        steps = image->steps;
        pixels = std::move(image->pixels);
      }
      auto p = model.Forward(ex7::Normalise(steps, pixels), steps);
      if (!p) {
        error = it.name + ": " + p.error().message;
        return;
      }
      it.p = *p;
      it.category = results::Text(results::CategoryOf(model.meta(), it.p));
    } catch (const std::bad_alloc&) {
      error = "out of memory while classifying " + (src.path.empty() ? it.name : src.path);
    }
  });
  if (!ran) return base::Fail(ran.error());
  return errors;
}

std::string rowsTable(const nn::Meta& meta, const std::vector<evalmodel::Item>& items) {
  std::ostringstream out;
  out << "Name,Label,SNR,Category";
  for (const std::string& o : meta.Outputs) out << "," << o;
  out << "\n";
  for (const evalmodel::Item& it : items) {
    out << it.name << "," << it.label << "," << it.snr_db << "," << it.category;
    for (float v : it.p) out << "," << v;
    out << "\n";
  }
  return out.str();
}

struct Hard {
  double negatives = NAN, positives = NAN;
  evalmodel::HardOptions options;
  bool wanted() const { return !std::isnan(negatives) || !std::isnan(positives); }
  // Exactly one kind, and both places.
  bool valid() const {
    return std::isnan(negatives) != std::isnan(positives) && !options.out.empty() &&
           !options.labels.empty();
  }
};

struct Args {
  std::string weights, labels, rows, baseline, images;
  uint64_t seed = 0;
  int64_t n = 0, threads = 0;
  double clear = synth::kClearSnrDb;
  Hard hard;
};

// The options; an exit status when the tool stops here (help, a usage error).
std::optional<int> parse(const std::vector<std::string>& argv, Args& a) {
  base::FlagSet flags;
  flags.String("weights", &a.weights);
  flags.String("labels", &a.labels);
  flags.Unsigned("seed", &a.seed, UINT64_MAX);
  // Every image drawn keeps a row of the report in memory.
  flags.Int("n", &a.n, 0, 1000000);
  flags.Float("clear", &a.clear, -100, 100);
  flags.Int("threads", &a.threads, 0, 1024);
  flags.String("rows", &a.rows);
  flags.String("baseline", &a.baseline);
  flags.String("images", &a.images);
  flags.Float("hard-negatives", &a.hard.negatives, 0, 1);
  flags.Float("hard-positives", &a.hard.positives, -100, 100);
  flags.String("hard-out", &a.hard.options.out);
  flags.String("hard-labels", &a.hard.options.labels);
  if (auto done = base::ParseOptions(flags, argv, kUsage)) return done;
  const bool hard = a.hard.wanted() || flags.Given("hard-out") || flags.Given("hard-labels");
  const bool generated = flags.Given("seed");
  const bool usable =
      !a.baseline.empty()
          ? flags.args().empty() && !a.weights.empty() && !a.labels.empty() && !generated &&
                !flags.Given("n") && a.rows.empty() && !hard
          : flags.args().empty() && !a.weights.empty() && generated != !a.labels.empty() &&
                generated == flags.Given("n") && (!hard || (!generated && a.hard.valid()));
  if (!usable) {
    base::WriteStderr(kUsage);
    return 2;
  }
  if (a.hard.wanted()) {
    const bool negatives = !std::isnan(a.hard.negatives);
    a.hard.options.kind = negatives ? evalmodel::HardKind::kNegatives : evalmodel::HardKind::kPositives;
    a.hard.options.level = negatives ? a.hard.negatives : a.hard.positives;
  }
  return std::nullopt;
}

// Neither output may be one of the files read.
base::Status refuseOwnInputs(const Args& a, const Inputs& in) {
  std::vector<std::string> inputs = {a.weights};
  if (!a.labels.empty()) inputs.push_back(a.labels);
  for (const Source& src : in.sources) {
    if (!src.path.empty()) inputs.push_back(src.path);
  }
  for (const std::string& output : {a.rows, a.hard.options.labels}) {
    if (output.empty()) continue;
    if (auto own = base::RefuseInputAsOutput(output, inputs); !own) return own;
  }
  return {};
}

// The images that failed: the first five named, then their count.
int64_t reportFailures(const std::vector<std::string>& errors) {
  int64_t failed = 0;
  for (const std::string& e : errors) {
    if (e.empty()) continue;
    if (failed++ < 5) base::WriteStderr("roost-eval: " + e + "\n");
  }
  if (failed > 0) base::WriteStderr("roost-eval: " + std::to_string(failed) + " images failed\n");
  return failed;
}

int mineHard(const nn::Meta& meta, const Inputs& in, const evalmodel::HardOptions& options) {
  doing = "moving the hard images into " + options.out;
  auto moved = evalmodel::MoveHard(meta, in.items, in.pool, options);
  if (!moved) {
    base::WriteStderr("roost-eval: " + moved.error().message + "\n");
    return 1;
  }
  base::WriteStderr("roost-eval: moved " + std::to_string(*moved) + " hard " +
                    (options.kind == evalmodel::HardKind::kNegatives ? "negatives" : "positives") +
                    " into " + options.out + ", listed in " + options.labels + "\n");
  return 0;
}

// One model on the images: the report, and the hard examples when asked.
int measure(const Args& a) {
  auto model = loadModel(a.weights);
  if (!model) {
    base::WriteStderr("roost-eval: " + model.error().message + "\n");
    return 1;
  }
  auto in = inputsFrom(a.labels, a.n);
  if (!in) {
    base::WriteStderr("roost-eval: " + in.error().message + "\n");
    return 1;
  }
  if (!in->note.empty()) base::WriteStderr("roost-eval: " + in->note + "\n");
  if (auto own = refuseOwnInputs(a, *in); !own) {
    base::WriteStderr("roost-eval: " + own.error().message + "\n");
    return 2;
  }
  auto errors = classify(*model, a.seed, *in, static_cast<int>(a.threads));
  if (!errors) {
    base::WriteStderr("roost-eval: " + errors.error().message + "\n");
    return 1;
  }
  const int64_t failed = reportFailures(*errors);
  doing = "writing the report";
  if (!a.rows.empty()) {
    if (auto written = base::ReplaceWith(a.rows, rowsTable(model->meta(), in->items)); !written) {
      base::WriteStderr("roost-eval: " + written.error().message + "\n");
      return 1;
    }
  }
  const std::string report = evalmodel::Report(model->meta(), in->items, a.clear, in->note);
  std::fwrite(report.data(), 1, report.size(), stdout);
  // The report covers the images that were read; a measurement that lost
  // some must not pass for a whole one, nor choose hard examples.
  if (failed > 0) return 1;
  return a.hard.wanted() ? mineHard(model->meta(), *in, a.hard.options) : 0;
}

int evalMain(const std::vector<std::string>& argv) {
  Args a;
  if (auto done = parse(argv, a)) return *done;
  if (!a.baseline.empty()) {
    return compare(a.weights, a.baseline, a.labels, a.images, static_cast<int>(a.threads));
  }
  return measure(a);
}

// Running out of memory ends the tool with one line that says where.
int evalOrOutOfMemory(const std::vector<std::string>& args) {
  try {
    return evalMain(args);
  } catch (const std::bad_alloc&) {
    base::WriteStderr("roost-eval: out of memory while " + doing + "\n");
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) { return base::RunMain("roost-eval", argc, argv, evalOrOutOfMemory); }
