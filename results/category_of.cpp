/*
 * Turns a model's probabilities into one category in two stages: each probability becomes a
 * verdict under its own threshold pair, then category() picks the first rule the three verdicts
 * match. Given a model's metadata, FindOutputs first puts the outputs in LT, ST, Bat order,
 * because the fixed-size overloads go by position alone.
 */
#include "results/category_of.h"

#include <cmath>
#include <limits>
#include <string>


namespace results {

Verdicts VerdictsOf(std::span<const float, 3> p, const ThresholdPairs& pairs) {
  return {band(p[0], pairs[0]), band(p[1], pairs[1]), band(p[2], pairs[2])};
}

Category CategoryOf(std::span<const float, 3> p, const ThresholdPairs& pairs) {
  const Verdicts v = VerdictsOf(p, pairs);
  return category(v.lt, v.st, v.bat);
}

NamedOutputs FindOutputs(const nn::Meta& meta, std::span<const float> p) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  static const std::array<std::string, 3> kNames = {"LT", "ST", "Bat"};
  NamedOutputs out;
  for (size_t k = 0; k < kNames.size(); k++) {
    // Missing: -inf under [+inf, +inf] is "No". Without thresholds: a NaN
    // pair, under which every probability is "Possible".
    out.p[k] = -kInf;
    out.pairs[k] = {kInf, kInf};
    // Bounded by both lengths, so an output past the end of p keeps the defaults set above.
    for (size_t i = 0; i < meta.Outputs.size() && i < p.size(); i++) {
      // With outputs Bat, ST, LT and p = 0, 0, 0.95, k = 0 skips two names and takes p[2] = 0.95
      // for LT.
      if (meta.Outputs[i] != kNames[k]) continue;
      out.p[k] = p[i];
      auto it = meta.Thresholds.find(kNames[k]);
      out.pairs[k] = it == meta.Thresholds.end() ? std::array<float, 2>{NAN, NAN} : it->second;
      break;
    }
  }
  return out;
}

Category CategoryOf(const nn::Meta& meta, std::span<const float> p) {
  const NamedOutputs outputs = FindOutputs(meta, p);
  return CategoryOf(outputs.p, outputs.pairs);
}

}  // namespace results
