// The category of one image from its probabilities, as roost's results table
// gives it: each output's verdict under its pair of thresholds, then the
// rule of category(). Every tool that turns probabilities into a category
// (roost, roost-eval, the trainer's comparison) goes through here.
#pragma once

#include <array>
#include <span>

#include "nn/model.h"
#include "results/category.h"
#include "results/verdict.h"

namespace results {

// The [no, yes] pairs of LT, ST and Bat, in that order.
using ThresholdPairs = std::array<std::array<float, 2>, 3>;

// The verdicts of p, the probabilities of LT, ST and Bat in that order.
struct Verdicts {
  Verdict lt, st, bat;
};
Verdicts VerdictsOf(std::span<const float, 3> p, const ThresholdPairs& pairs);

// The category of those verdicts.
Category CategoryOf(std::span<const float, 3> p, const ThresholdPairs& pairs);

// The probabilities of LT, ST and Bat and their pairs, found by output name in
// a model whose outputs may be in any order. An output the model lacks (or
// that p is too short for) reads "No"; one without thresholds, "Possible".
struct NamedOutputs {
  std::array<float, 3> p{};
  ThresholdPairs pairs{};
};
NamedOutputs FindOutputs(const nn::Meta& meta, std::span<const float> p);

// CategoryOf the outputs FindOutputs finds.
Category CategoryOf(const nn::Meta& meta, std::span<const float> p);

}  // namespace results
