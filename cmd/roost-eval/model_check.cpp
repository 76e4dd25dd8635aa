/*
 * Refuses a model holding numbers that would spoil a measurement. CheckFinite turns the first
 * problem found into an error prefixed with the model's name; an empty description means the model
 * passes.
 */
#include "cmd/roost-eval/model_check.h"

#include <cmath>
#include <string>

#include "base/number.h"
#include "nn/finite.h"

namespace evalmodel {
namespace {

std::string problem(const nn::Weights& w) {
  const float scale = w.meta.Scale;
  // Zero is finite, so it needs its own test.
  if (!std::isfinite(scale) || scale == 0) return "the scale is " + base::FormatShortest(scale);
  for (const auto& [output, pair] : w.meta.Thresholds) {
    for (float t : pair) {
      if (!std::isfinite(t)) return "a threshold of " + output + " is " + base::FormatShortest(t);
    }
  }
  return nn::FirstNonFinite(w);
}

}  // namespace

base::Status CheckFinite(const nn::Weights& weights, const std::string& name) {
  const std::string found = problem(weights);
  if (found.empty()) return {};
  return base::Fail(name + ": " + found + "; only a model whose weights are finite numbers can be measured");
}

}  // namespace evalmodel
