/*
 * Scans the weight arrays in a fixed order and stops at the first value that is NaN or infinite.
 * FirstNonFinite pairs each array with its name; firstIn turns a hit into the message, or returns
 * an empty string, on which the loops carry on.
 */
#include "nn/finite.h"

#include <cmath>
#include <utility>
#include <vector>

#include "base/number.h"

namespace nn {
namespace {

std::string firstIn(const std::vector<float>& values, const std::string& array) {
  for (size_t i = 0; i < values.size(); i++) {
    if (!std::isfinite(values[i])) {
      return array + "[" + std::to_string(i) + "] is " + base::FormatShortest(values[i]);
    }
  }
  return "";
}

}  // namespace

std::string FirstNonFinite(const Weights& w) {
  for (size_t c = 0; c < w.convs.size(); c++) {
    // Layers count from 1 in the message but elements from 0: convs[1].w[2] is "convolution 2
    // weight[2]".
    const std::string layer = "convolution " + std::to_string(c + 1);
    // The pairs hold pointers, so no array is copied into the list.
    for (const auto& [values, array] : {std::pair{&w.convs[c].w, layer + " weight"},
                                        std::pair{&w.convs[c].b, layer + " bias"}}) {
      if (std::string found = firstIn(*values, array); !found.empty()) return found;
    }
  }
  for (const auto& [values, array] : {std::pair{&w.dw, "dense weight"}, std::pair{&w.db, "dense bias"},
                                      std::pair{&w.hw, "output weight"},
                                      std::pair{&w.hb, "output bias"}}) {
    if (std::string found = firstIn(*values, array); !found.empty()) return found;
  }
  return "";
}

}  // namespace nn
