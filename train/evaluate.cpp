/*
 * Runs a network over labelled samples in parallel and turns its probabilities into a mean loss,
 * AUCs, decision levels and a printed table. Predict works from a shape and a flat parameter
 * array, PredictModel from an nn::Model; both give one row of probabilities per sample, in sample
 * order. Aucs and Table pair those rows with the samples by index, so both must get the same
 * samples in the same order. ChooseThresholds finds a {no, yes} pair for one output, and FitOutput
 * can then rescale that output so that the pair lands on fixed levels.
 */
#include "train/evaluate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

#include "base/parallel.h"
#include "ex7/image.h"
#include "metrics/auc.h"
#include "results/verdict.h"
#include "train/packed_network.h"

namespace train {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Levels stay strictly between 0 and 1 because a logit, as FitOutput takes of them, is infinite at
// either end; at these bounds it is about -13.8 and 13.8.
constexpr float kLow = 1e-6f;
constexpr float kHigh = 1.0f - 1e-6f;

// No samples give NaN, since 0 would read as a perfect loss.
double meanOf(const std::vector<double>& v) {
  if (v.empty()) return kNaN;
  double s = 0;
  for (double x : v) s += x;  // in sample order, so the figure is reproducible
  return s / static_cast<double>(v.size());
}

std::vector<float> column(const Predictions& pr, size_t i) {
  std::vector<float> c(pr.p.size());
  for (size_t s = 0; s < pr.p.size(); s++) c[s] = pr.p[s][i];
  return c;
}

std::vector<float> targetColumn(std::span<const Sample> samples, size_t i) {
  std::vector<float> c(samples.size());
  for (size_t s = 0; s < samples.size(); s++) c[s] = samples[s].targets[i];
  return c;
}

}  // namespace

// Each sample writes only its own slot of out.p and loss, and each worker has its own trace, so
// the loop needs no lock. The losses are summed after it, in an order that does not depend on the
// scheduling.
base::Result<Predictions> Predict(const Shape& shape, std::span<const float> params,
                                  std::span<const Sample> samples, int workers) {
  Predictions out;
  out.p.resize(samples.size());
  std::vector<double> loss(samples.size());
  std::vector<Trace<float>> traces(static_cast<size_t>(std::max(workers, 1)));
  std::vector<PackedTrace> packed(traces.size());
  const PackedNetwork net(shape, params);
  auto ran = base::ParallelFor(static_cast<int64_t>(samples.size()), workers, [&](int64_t i, int w) {
    const Sample& s = samples[static_cast<size_t>(i)];
    const std::vector<float> x = Scaled<float>(shape, ex7::Normalise(s.steps, s.pixels));
    // Points into the worker's trace, so it holds only until that worker starts its next sample.
    std::span<const float> logits;
    if (net.exact()) {
      PackedTrace& tr = packed[static_cast<size_t>(w)];
      Forward(net, x, s.steps, &tr);
      logits = tr.logits;
    } else {
      Trace<float>& tr = traces[static_cast<size_t>(w)];
      Forward<float>(shape, params, x, s.steps, &tr);
      logits = tr.logits;
    }
    out.p[static_cast<size_t>(i)] = Probabilities<float>(logits);
    loss[static_cast<size_t>(i)] = Loss<float>(logits, s.targets);
  });
  if (!ran) return base::Fail(std::move(ran.error()));
  out.loss = meanOf(loss);
  return out;
}

// The model returns probabilities instead of logits, so the cross-entropy is worked out here,
// averaged over the outputs.
base::Result<Predictions> PredictModel(const nn::Model& model, std::span<const Sample> samples,
                                       int workers) {
  Predictions out;
  out.p.resize(samples.size());
  std::vector<double> loss(samples.size());
  const size_t n_out = model.meta().Outputs.size();
  auto ran = base::ParallelFor(static_cast<int64_t>(samples.size()), workers, [&](int64_t i, int) {
    const Sample& s = samples[static_cast<size_t>(i)];
    // A failed run does not stop the others: its sample gets NaN for each output, which
    // ChooseThresholds later ranks below every level.
    auto p = model.Forward(ex7::Normalise(s.steps, s.pixels), s.steps);
    std::vector<float> probs =
        p ? std::move(*p) : std::vector<float>(n_out, std::numeric_limits<float>::quiet_NaN());
    double sum = 0;
    for (size_t k = 0; k < n_out; k++) {
      // Keeps the logarithm finite: a fully confident wrong output costs about 16.1, which is
      // -ln(1e-7), where it would otherwise be infinite.
      const double q = std::clamp(static_cast<double>(probs[k]), 1e-7, 1 - 1e-7);
      sum -= s.targets[k] > 0.5f ? std::log(q) : std::log(1 - q);
    }
    loss[static_cast<size_t>(i)] = sum / static_cast<double>(n_out);
    out.p[static_cast<size_t>(i)] = std::move(probs);
  });
  if (!ran) return base::Fail(std::move(ran.error()));
  out.loss = meanOf(loss);
  return out;
}

// The number of outputs is read from the first sample, so the others must have as many targets.
std::vector<double> Aucs(const Predictions& predictions, std::span<const Sample> samples) {
  std::vector<double> out;
  if (samples.empty()) return out;
  for (size_t i = 0; i < samples[0].targets.size(); i++) {
    out.push_back(metrics::Auc(column(predictions, i), targetColumn(samples, i)));
  }
  return out;
}

// Returns {no, yes} for one output, where y above 0.5 marks a positive. yes is sought over all
// scores, no among the positives only, narrowed to those for_no marks unless it is empty. y, and
// for_no when given, must be as long as scores.
std::array<float, 2> ChooseThresholds(std::span<const float> scores, std::span<const float> y,
                                      double yes_precision, double no_recall,
                                      std::span<const bool> for_no) {
  // A score that is no number is below every level, as roost never gives it
  // "Yes"; as -inf it also sorts, where NaN would break the ordering.
  std::vector<float> p(scores.begin(), scores.end());
  for (float& v : p) {
    if (std::isnan(v)) v = -std::numeric_limits<float>::infinity();
  }
  std::vector<float> positives;
  for (size_t i = 0; i < p.size(); i++) {
    if (y[i] > 0.5f && (for_no.empty() || for_no[i])) positives.push_back(p[i]);
  }
  // Also reached when there are positives but for_no marks none of them; yes is then not sought
  // either.
  if (positives.empty()) return {kHigh, kHigh};

  // yes: walk the scores from the top; each distinct score is a candidate.
  std::vector<size_t> order(p.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p[a] > p[b]; });
  // Stays at the top if no candidate reaches yes_precision.
  float yes = kHigh;
  double hits = 0, taken = 0;
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    // Equal scores are taken together, since no level can part them.
    while (j < order.size() && p[order[j]] == p[order[i]]) {
      hits += y[order[j]] > 0.5f ? 1 : 0;
      taken++;
      j++;
    }
    // Precision can recover further down, so the walk goes on past a shortfall and the lowest
    // level that qualifies wins. Scores 0.9, 0.8, 0.7, 0.6 with y 1, 0, 1, 1 give 1, 0.5, 0.67,
    // 0.75; for a yes_precision of 0.75, yes ends at 0.6.
    if (hits / taken >= yes_precision) yes = p[order[i]];
    i = j;
  }

  // no: the score below which at most (1 - no_recall) of the positives lie.
  std::sort(positives.begin(), positives.end());
  // For 10 positives and a no_recall of 0.9, (1 - 0.9) * 10 comes out just under 1; without the
  // 1e-9, floor would make it 0. With it one positive may be missed, and no is the second lowest.
  const double miss = std::floor((1.0 - no_recall) * static_cast<double>(positives.size()) + 1e-9);
  const size_t m = std::min(positives.size() - 1, static_cast<size_t>(std::max(miss, 0.0)));
  float no = positives[m];

  // This also brings a level of -inf, left by scores that were NaN, back into range.
  yes = std::clamp(yes, kLow, kHigh);
  no = std::clamp(no, kLow, kHigh);
  // The two levels are found independently, so no can come out above yes; a pair of 0.5 and 0.3
  // becomes 0.3 and 0.3.
  if (no > yes) no = yes;
  return {no, yes};
}

// Maps output i's logit z to a * z + b by scaling its weights and bias, so that chosen lands on
// fixed. From {0.2, 0.5} to {0.1, 0.9} the logits are -1.386 and 0 against -2.197 and 2.197, so a
// is about 3.17 and b 2.197. While fixed[0] is below fixed[1], a is positive and the order of the
// scores is kept.
void FitOutput(const Shape& shape, size_t i, std::array<float, 2> chosen,
               std::array<float, 2> fixed, std::vector<float>* params) {
  auto logit = [](double p) { return std::log(p / (1.0 - p)); };
  const double c0 = logit(chosen[0]), c1 = logit(chosen[1]);
  const double f0 = logit(fixed[0]), f1 = logit(fixed[1]);
  // The divisor is at least 1, so equal levels do not divide by zero and close ones do not blow up
  // the weights. For levels closer than that, the yes level is still met, as b is worked from it,
  // but the no level lands above fixed[0].
  const double a = (f1 - f0) / std::max(c1 - c0, 1.0);
  const double b = f1 - a * c1;
  float* w = params->data() + shape.hw.offset + i * static_cast<size_t>(shape.hidden);
  for (int64_t j = 0; j < shape.hidden; j++) w[j] = static_cast<float>(a * w[j]);
  float& bias = (*params)[shape.hb.offset + i];
  bias = static_cast<float>(a * bias + b);
}

std::string Table(const nn::Meta& meta, const Predictions& predictions,
                  std::span<const Sample> samples) {
  char line[256];
  std::snprintf(line, sizeof line, "%-8s %7s  %9s %6s %8s %6s  %9s %6s %8s %6s\n", "output",
                "AUC", "positives", "Yes", "Possible", "No", "negatives", "Yes", "Possible",
                "No");
  std::string out = line;
  for (size_t i = 0; i < meta.Outputs.size(); i++) {
    const std::string& name = meta.Outputs[i];
    auto it = meta.Thresholds.find(name);
    const std::array<float, 2> th = it == meta.Thresholds.end() ? std::array<float, 2>{0, 0}
                                                               : it->second;
    double count[2][3] = {};  // [negative, positive][Yes, Possible, No]
    for (size_t s = 0; s < samples.size(); s++) {
      const results::Verdict v = results::band(predictions.p[s][i], th);
      const int k = v == results::Verdict::kYes ? 0 : v == results::Verdict::kPossible ? 1 : 2;
      count[samples[s].targets[i] > 0.5f ? 1 : 0][k]++;
    }
    // A share of no images at all is "-", not a percentage.
    auto share = [&](int cls, int k, int width) {
      const double n = count[cls][0] + count[cls][1] + count[cls][2];
      char text[32];
      if (n > 0) {
        // One column less than the width leaves room for the percent sign.
        std::snprintf(text, sizeof text, "%*.1f%%", width - 1, 100.0 * count[cls][k] / n);
      } else {
        std::snprintf(text, sizeof text, "%*s", width, "-");
      }
      return std::string(text);
    };
    const double auc = metrics::Auc(column(predictions, i), targetColumn(samples, i));
    char auc_text[16];
    if (std::isnan(auc)) {
      std::snprintf(auc_text, sizeof auc_text, "n/a");
    } else {
      std::snprintf(auc_text, sizeof auc_text, "%.4f", auc);
    }
    std::snprintf(line, sizeof line, "%-8s %7s  %9.0f %s %s %s  %9.0f %s %s %s\n", name.c_str(),
                  auc_text, count[1][0] + count[1][1] + count[1][2], share(1, 0, 6).c_str(),
                  share(1, 1, 8).c_str(), share(1, 2, 6).c_str(),
                  count[0][0] + count[0][1] + count[0][2], share(0, 0, 6).c_str(),
                  share(0, 1, 8).c_str(), share(0, 2, 6).c_str());
    out += line;
  }
  return out;
}

}  // namespace train
