// The last stage of a retraining run: the new model judged against the
// starting one on the held-out rows and on synthetic images of the world,
// the report of both, and the gate's decision.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "nn/model.h"
#include "train/compare.h"
#include "train/train.h"

namespace train {

enum class GateMode {
  kOn,   // a model the gate fails is not written
  kOff,  // written anyway, and said so
};

// Rows of the report whose category changes, listed on standard error; the
// report file lists them all.
inline constexpr size_t kChangesShown = 30;

struct Judgement {
  bool pass = false;   // the gate passed, on at least one held-out row
  std::string shown;   // the report for standard error
  std::string report;  // the whole report, for -report
  // The thresholds with "yes" levels raised to mend held-out noise in
  // targets, when that was the gate's only failure; the new model is then
  // judged, and must be written, with them.
  std::optional<std::map<std::string, std::array<float, 2>>> raised;
};

// Both models' categories on the same rows.
base::Result<std::vector<JudgedRow>> JudgeRows(const nn::Model& before, const nn::Model& after,
                                               std::span<const Sample> rows, int workers);

// The rows the new model is judged on.
struct HeldOut {
  std::span<const Sample> rows;
  std::string note;  // how they were held out, for the report
  // Per row the new model's probabilities when another model of the same
  // recipe scored it (the model of the fold that left it out); empty: the
  // new model's own.
  std::vector<std::vector<float>> scores;
};

// The synthetic images the new model is judged on besides the rows.
struct Synthetic {
  int64_t world = 0;  // images of the synthetic world; 0: none
  int64_t noise = 0;  // images of the noise set (noise_guard.h); 0: none
};

// Judges next against start on the held-out rows and on the synthetic
// images. When the gate fails on noise in targets alone (held-out rows or
// the noise set) and may_raise, the "yes" levels are raised
// (RaiseYesLevels) and the model judged again with them.
base::Result<Judgement> JudgeNewModel(const nn::Model& start, const nn::Model& next,
                                      const HeldOut& held_out, const std::vector<int>& index,
                                      int64_t min_steps, Synthetic synthetic, bool may_raise,
                                      int workers);

}  // namespace train
