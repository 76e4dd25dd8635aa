// A retraining run's three sets of reviewed rows: those held out to judge
// the new model against the starting one (whole folders where there are
// enough), those early stopping and the thresholds are chosen on, and those
// trained on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "train/folds.h"
#include "train/holdout.h"
#include "train/train.h"

namespace train {

struct Splits {
  HoldOutSplit check_split;   // how the held-out rows were chosen
  std::vector<Sample> check;  // held out to judge the models on
  std::vector<Sample> val;    // for early stopping and thresholds
  std::vector<Sample> train;
};

// Holds out `holdout` of the rows (HoldOut), then `val` of the rest
// (SplitSamples), both drawn with seed.
Splits SplitRows(std::vector<Sample> rows, double holdout, double val, uint64_t seed);

// Fold f of split as a run's sets: copies of its rows to judge on, and of
// the other folds' rows split `val` for early stopping (SplitSamples) and
// the rest to train on.
Splits FoldSets(const std::vector<Sample>& rows, const FoldSplit& split, size_t f, double val,
                uint64_t seed);

// How the held-out rows were chosen, for the report.
std::string SplitNote(const HoldOutSplit& split);

}  // namespace train
