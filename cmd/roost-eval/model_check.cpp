#include "cmd/roost-eval/model_check.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/number.h"

namespace evalmodel {
namespace {

// "<array>[<index>] is <value>" for the first value that is not finite.
std::string firstNonFinite(const std::vector<float>& values, const std::string& array) {
  for (size_t i = 0; i < values.size(); i++) {
    if (!std::isfinite(values[i])) {
      return array + "[" + std::to_string(i) + "] is " + base::FormatShortest(values[i]);
    }
  }
  return "";
}

std::string problem(const nn::Weights& w) {
  const float scale = w.meta.Scale;
  if (!std::isfinite(scale) || scale == 0) return "the scale is " + base::FormatShortest(scale);
  for (const auto& [output, pair] : w.meta.Thresholds) {
    for (float t : pair) {
      if (!std::isfinite(t)) return "a threshold of " + output + " is " + base::FormatShortest(t);
    }
  }
  for (size_t c = 0; c < w.convs.size(); c++) {
    const std::string layer = "convolution " + std::to_string(c + 1);
    for (const auto& [values, array] : {std::pair{&w.convs[c].w, layer + " weight"},
                                        std::pair{&w.convs[c].b, layer + " bias"}}) {
      if (std::string found = firstNonFinite(*values, array); !found.empty()) return found;
    }
  }
  for (const auto& [values, array] : {std::pair{&w.dw, "dense weight"}, std::pair{&w.db, "dense bias"},
                                      std::pair{&w.hw, "output weight"},
                                      std::pair{&w.hb, "output bias"}}) {
    if (std::string found = firstNonFinite(*values, array); !found.empty()) return found;
  }
  return "";
}

}  // namespace

base::Status CheckFinite(const nn::Weights& weights, const std::string& name) {
  const std::string found = problem(weights);
  if (found.empty()) return {};
  return base::Fail(name + ": " + found + "; only a model whose weights are finite numbers can be measured");
}

}  // namespace evalmodel
