/*
 * Takes a run from trained parameters to a weights file and the model loaded from it.
 * PlanThresholds comes first and turns the asked mode into a definite one, because Finish treats
 * anything but kChoose and kFit as keeping the header's thresholds. Finish scores the validation
 * images, then either stores new thresholds or moves each output's logit. It saves the weights and
 * loads those same bytes back, so the model and the table describe the bytes handed on.
 * WithThresholds and SameWeights work on finished models.
 */
#include "train/finish.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "base/flags.h"
#include "nn/save.h"
#include "train/evaluate.h"

namespace train {
namespace {

bool hasAllThresholds(const nn::Meta& meta) {
  for (const std::string& name : meta.Outputs) {
    auto it = meta.Thresholds.find(name);
    if (it == meta.Thresholds.end()) return false;
    const auto [no, yes] = it->second;
    // Written as a negated conjunction so that a NaN in either level also fails. Equal levels
    // pass, which leaves no band between them.
    if (!(0 < no && no <= yes && yes < 1)) return false;
  }
  return true;
}

int64_t positives(std::span<const Sample> rows, size_t output) {
  int64_t n = 0;
  for (const Sample& s : rows) n += s.targets[output] > 0.5f;
  return n;
}

// The [no, yes] levels the rule picks for output i on the validation
// images. With no_min_snr the "no" level keeps its share of the positives
// at or above that SNR only: calls too faint to see would otherwise hold it
// so low that every doubtful noise stays "Possible".
std::array<float, 2> chosenLevels(const Predictions& pr, std::span<const Sample> val, size_t i,
                                  const LevelRule& rule, const std::string& output) {
  std::vector<float> p, y;
  for (size_t k = 0; k < val.size(); k++) {
    p.push_back(pr.p[k][i]);
    y.push_back(val[k].targets[i]);
  }
  const double precision = YesPrecision(rule, output);
  if (std::isnan(rule.no_min_snr)) return ChooseThresholds(p, y, precision, rule.no_recall);
  // A plain bool array, because std::vector<bool> packs its bits and cannot give the span of bool
  // that ChooseThresholds takes.
  std::unique_ptr<bool[]> seen(new bool[val.size()]);
  // An image without an SNR holds NaN, which compares false, so it never counts for the "no"
  // level. It still counts for "yes".
  for (size_t k = 0; k < val.size(); k++) seen[k] = val[k].snr_db >= rule.no_min_snr;
  return ChooseThresholds(p, y, precision, rule.no_recall, {seen.get(), val.size()});
}

// A precision: the whole text a number from 0 to 1, as -yes-precision's
// single value is read.
bool readPrecision(std::string_view text, double* value) {
  // NaN fails both comparisons. A number out of range may already be in *value when this returns
  // false, so callers pass a local rather than the rule's own field.
  return base::ReadNumber(text, value) && *value >= 0 && *value <= 1;
}

std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The file's bytes with header in place of its own magic, length and header.
std::string withHeader(const std::string& file, const std::string& header) {
  uint32_t length = 0;
  // The header length is four bytes at offsets 6 to 9, lowest first, so the loop starts from the
  // highest. Bytes 128, 1, 0, 0 give 128 + 256 = 384, and the arrays then start at 10 + 384 = 394.
  // The file must hold at least those 10 bytes.
  for (int k = 3; k >= 0; k--) length = length << 8 | static_cast<uint8_t>(file[6 + static_cast<size_t>(k)]);
  return header + file.substr(10 + length);
}

// Compares bytes, not values: 0 and -0 differ, while a NaN equals a NaN with the same bits.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

double YesPrecision(const LevelRule& rule, const std::string& output) {
  auto it = rule.yes_precision_of.find(output);
  return it == rule.yes_precision_of.end() ? rule.yes_precision : it->second;
}

base::Status ParseYesPrecision(std::string_view text, LevelRule* rule) {
  const std::string want =
      "want a number from 0 to 1, or OUTPUT=NUMBER items joined by commas, each output once";
  double value = 0;
  if (text.find('=') == std::string_view::npos) {
    if (!readPrecision(text, &value)) return base::Fail(want);
    rule->yes_precision = value;
    // A single number holds for every output, so precisions named earlier must go or YesPrecision
    // would still prefer them.
    rule->yes_precision_of.clear();
    return {};
  }
  // Items are gathered here and moved into the rule only once all have been read, so a refusal
  // halfway leaves the rule untouched.
  std::map<std::string, double> of;
  for (;;) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t eq = item.find('=');
    // An empty item has no '=', which is how a trailing or doubled comma is refused. emplace
    // reports false for a name already present, so "LT=0.9,LT=0.8" fails at its second item.
    if (eq == std::string_view::npos || eq == 0 || !readPrecision(item.substr(eq + 1), &value) ||
        !of.emplace(std::string(item.substr(0, eq)), value).second) {
      return base::Fail(want);
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  rule->yes_precision_of = std::move(of);
  return {};
}

// Only the thresholds change, so no images are scored: fitted and table are copied from the
// earlier model as they stand.
base::Result<Finished> WithThresholds(const Finished& finished,
                                      const std::map<std::string, std::array<float, 2>>& thresholds) {
  nn::Weights weights = finished.model->weights();
  weights.meta.Thresholds = thresholds;
  Finished out;
  out.file_bytes = nn::Save(weights);
  auto model = nn::Load(bytesOf(out.file_bytes));
  if (!model) return base::Fail("the new model does not load: " + model.error().message);
  out.model = std::move(*model);
  out.fitted = finished.fitted;
  out.table = finished.table;
  return out;
}

bool SameWeights(const nn::Model& start, const nn::Model& next) {
  const nn::Weights &a = start.weights(), &b = next.weights();
  // The equal count of convs is settled first, so that the loop below can index both lists.
  if (a.convs.size() != b.convs.size() || a.meta.Thresholds != b.meta.Thresholds) return false;
  for (size_t l = 0; l < a.convs.size(); l++) {
    if (!sameBits(a.convs[l].w, b.convs[l].w) || !sameBits(a.convs[l].b, b.convs[l].b)) return false;
  }
  return sameBits(a.dw, b.dw) && sameBits(a.db, b.db) && sameBits(a.hw, b.hw) &&
         sameBits(a.hb, b.hb);
}

base::Result<ThresholdPlan> PlanThresholds(Thresholds asked, const nn::Meta& meta,
                                           std::span<const Sample> val, const LevelRule& rule,
                                           const std::string& labels) {
  ThresholdPlan plan;
  // Without a valid pair for every output there is nothing to keep and no level to fit onto, so
  // this overrides even an explicit kKeep or kFit. Finish relies on it when it looks up each
  // output's fixed levels with at().
  Thresholds mode = hasAllThresholds(meta) ? asked : Thresholds::kChoose;
  if (mode == Thresholds::kAuto) {
    // Starts from kFit, and one output short of positives is enough to fall back. With fit_min
    // 1000, counts of 1500, 1200 and 999 give kKeep.
    mode = Thresholds::kFit;
    for (size_t i = 0; i < meta.Outputs.size(); i++) {
      if (positives(val, i) < rule.fit_min) mode = Thresholds::kKeep;
    }
    plan.note = std::string(mode == Thresholds::kFit ? "thresholds fitted on the reviewed rows"
                                                     : "the starting model's thresholds kept") +
                " (fitted only with " + std::to_string(rule.fit_min) +
                " positives of every output among the early-stopping rows)";
  }
  plan.mode = mode;
  if ((mode == Thresholds::kChoose || mode == Thresholds::kFit) && val.empty()) {
    return base::Fail("no validation images to choose thresholds on; raise -val");
  }
  // One image with an SNR is enough to pass; the others simply drop out of the "no" level.
  if (!std::isnan(rule.no_min_snr) &&
      std::none_of(val.begin(), val.end(), [](const Sample& v) { return !std::isnan(v.snr_db); })) {
    return base::Fail("-no-min-snr needs an SNR column in " + labels);
  }
  // YesPrecision falls back to the common figure for names it does not find, so a misspelt output
  // would otherwise go unnoticed.
  for (const auto& [name, precision] : rule.yes_precision_of) {
    if (std::find(meta.Outputs.begin(), meta.Outputs.end(), name) == meta.Outputs.end()) {
      return base::Fail("-yes-precision names \"" + name + "\", which the model has no output of");
    }
  }
  return plan;
}

base::Result<Finished> Finish(const nn::Meta& meta, const Shape& shape, std::vector<float> params,
                              Thresholds mode, std::span<const Sample> val, const LevelRule& rule,
                              const std::string& header, int workers) {
  if (std::any_of(params.begin(), params.end(), [](float v) { return !std::isfinite(v); })) {
    return base::Fail("the trained weights are not finite: the training diverged; lower -lr");
  }
  Finished out;
  nn::Weights weights = ToWeights(meta, shape, params);
  // Choosing leaves the network as it is and writes the new levels into the meta that is saved
  // with it.
  if (mode == Thresholds::kChoose) {
    auto pr = PredictModel(*nn::Compile(weights), val, workers);
    if (!pr) return base::Fail(std::move(pr.error()));
    for (size_t i = 0; i < meta.Outputs.size(); i++) {
      weights.meta.Thresholds[meta.Outputs[i]] = chosenLevels(*pr, val, i, rule, meta.Outputs[i]);
    }
  } else if (mode == Thresholds::kFit) {
    // One scoring serves all outputs: FitOutput changes only output i's weights and bias, so the
    // other outputs' scores stay valid while the loop runs.
    auto pr = PredictModel(*nn::Compile(weights), val, workers);
    if (!pr) return base::Fail(std::move(pr.error()));
    for (size_t i = 0; i < meta.Outputs.size(); i++) {
      const std::array<float, 2> chosen = chosenLevels(*pr, val, i, rule, meta.Outputs[i]);
      const std::array<float, 2> fixed = meta.Thresholds.at(meta.Outputs[i]);
      // For example, chosen [0.2, 0.5] has logits -1.386 and 0, and fixed [0.05, 0.6] has -2.944
      // and 0.405. The gap grows from 1.386 to 3.349, so a is about 2.416 and b is 0.405.
      FitOutput(shape, i, chosen, fixed, &params);
      char levels[128];
      std::snprintf(levels, sizeof levels, "levels [%.6g, %.6g] moved to [%.6g, %.6g]",
                    chosen[0], chosen[1], fixed[0], fixed[1]);
      out.fitted.push_back(meta.Outputs[i] + ": " + levels);
    }
    // The earlier weights were built before params moved, so they are rebuilt here, under the
    // header's unchanged thresholds.
    weights = ToWeights(meta, shape, params);
  }

  // The new model exactly as roost will load it.
  out.file_bytes = nn::Save(weights);
  if (!header.empty()) {
    out.file_bytes = withHeader(out.file_bytes, header);
  }
  auto model = nn::Load(bytesOf(out.file_bytes));
  if (!model) return base::Fail("the new model does not load: " + model.error().message);
  // A header put in by hand brings its own thresholds. After kChoose these normally differ from
  // the ones just chosen, and the file would then judge by the wrong levels.
  if (!header.empty() && nn::MetaJson(model->meta()) != nn::MetaJson(weights.meta)) {
    return base::Fail("-keep-header: the new model's thresholds differ from the template's; "
                      "keep or fit them (-thresholds keep or fit)");
  }
  out.model = std::move(*model);
  if (!val.empty()) {
    // Scored again with the loaded model, since kFit has moved the scores and kKeep has not
    // computed any.
    auto pr = PredictModel(*out.model, val, workers);
    if (!pr) return base::Fail(std::move(pr.error()));
    const char* how = mode == Thresholds::kChoose ? "chosen" : mode == Thresholds::kFit ? "fitted"
                                                                                       : "kept";
    out.table = "early-stopping rows (" + std::to_string(val.size()) + "), thresholds " + how +
                ":\n" + Table(out.model->meta(), *pr, val);
  }
  return out;
}

}  // namespace train
