// The end of a training run: the new model's thresholds (kept, chosen
// afresh, or fitted by moving the output's scores onto the header's fixed
// levels), and the weights file exactly as roost will load it.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "nn/model.h"
#include "train/network.h"
#include "train/train.h"

namespace train {

enum class Thresholds {
  kAuto,    // kFit with enough positives among the early-stopping rows, else kKeep
  kKeep,    // the header's
  kChoose,  // chosen afresh on the early-stopping rows
  kFit,     // chosen, then moved onto the header's by a change of each output's logit
};

// Thresholds are fitted only when the validation rows hold at least this
// many positives of every output: below that the "no" level (the score that
// keeps 80 % of the positives) moves by several points from one sample to
// the next, and a "yes" level of 99.95 % precision rests on a handful of
// negatives.
inline constexpr int64_t kMinFitPositives = 1000;

struct LevelRule {
  double yes_precision = 0.9995;  // the levels tools/train-default.sh fits
  // Per output name, its own precision for "yes" in place of yes_precision.
  std::map<std::string, double> yes_precision_of;
  double no_recall = 0.8;
  // With a figure, the "no" level keeps its share of the positives at or
  // above that SNR only; NaN: every positive.
  double no_min_snr = std::numeric_limits<double>::quiet_NaN();
  int64_t fit_min = kMinFitPositives;  // for kAuto
};

// The precision for "yes" that the rule asks of the output named.
double YesPrecision(const LevelRule& rule, const std::string& output);

// Reads -yes-precision into rule: one number from 0 to 1 for every output,
// or OUTPUT=NUMBER items joined by commas ("LT=0.999,ST=0.9995"), each
// output once, the outputs not named keeping yes_precision. A refusal
// begins with "want ", as the flags' own do.
base::Status ParseYesPrecision(std::string_view text, LevelRule* rule);

struct ThresholdPlan {
  Thresholds mode = Thresholds::kKeep;  // never kAuto
  std::string note;                     // what kAuto decided; "" otherwise
};

// The mode a run uses: kChoose for a header without a valid pair for every
// output, kAuto decided on the early-stopping rows. Fails when thresholds
// are to be chosen without early-stopping rows, -no-min-snr is given for
// rows without an SNR (labels names their file), or -yes-precision names an
// output that meta does not have.
base::Result<ThresholdPlan> PlanThresholds(Thresholds asked, const nn::Meta& meta,
                                           std::span<const Sample> val, const LevelRule& rule,
                                           const std::string& labels);

struct Finished {
  std::string file_bytes;          // the weights file
  std::optional<nn::Model> model;  // file_bytes loaded (always set)
  std::vector<std::string> fitted;  // per output, how kFit moved its levels
  std::string table;               // the early-stopping rows' table; "" without them
};

// The model of params under meta with the plan's thresholds. header, when
// not empty, is put before the arrays in place of the header written
// afresh, and must decode to the same header.
base::Result<Finished> Finish(const nn::Meta& meta, const Shape& shape, std::vector<float> params,
                              Thresholds mode, std::span<const Sample> val, const LevelRule& rule,
                              const std::string& header, int workers);

// The finished model with other thresholds, as a file and loaded.
base::Result<Finished> WithThresholds(const Finished& finished,
                                      const std::map<std::string, std::array<float, 2>>& thresholds);

// Whether next has start's weights and thresholds, bit for bit: written
// under a new name it would claim a model fitted to a site that it is not.
bool SameWeights(const nn::Model& start, const nn::Model& next);

}  // namespace train
