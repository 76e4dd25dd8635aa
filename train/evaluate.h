// Judging a network on labelled images: probabilities and loss, the area
// under the ROC curve per output, the choice of thresholds, and the table of
// verdicts that a weights file's thresholds give.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "train/network.h"
#include "train/train.h"
#include "nn/model.h"

namespace train {

struct Predictions {
  std::vector<std::vector<float>> p;  // per sample, per output
  double loss = 0;                    // mean cross-entropy; NaN for no samples
};

// The training network's view of whole normalised images (no augmentation),
// on `workers` threads; fails only when none can be started.
base::Result<Predictions> Predict(const Shape& shape, std::span<const float> params,
                                  std::span<const Sample> samples, int workers);

// What nn::Model::Forward gives, the way roost classifies; loss from the
// probabilities, each kept within [1e-7, 1 - 1e-7]. Fails as Predict.
base::Result<Predictions> PredictModel(const nn::Model& model, std::span<const Sample> samples,
                                       int workers);

// Per output, the metrics::Auc of the predictions against the samples' targets.
std::vector<double> Aucs(const Predictions& predictions, std::span<const Sample> samples);

// The thresholds [no, yes] of one output. yes is the lowest score at which
// the images scoring at or above it have a precision of at least
// yes_precision; no is the highest score that keeps at least no_recall of the
// positives at or above it. Then both are clamped to [1e-6, 1 - 1e-6] and no
// is lowered to yes where it lies above. Without positives no = yes = 1 - 1e-6;
// when no score reaches the precision, yes = 1 - 1e-6. When for_no is given
// (one flag per score), only the positives flagged count for no: the calls
// a person can see, say, rather than every call however faint.
std::array<float, 2> ChooseThresholds(std::span<const float> p, std::span<const float> y,
                                      double yes_precision, double no_recall,
                                      std::span<const bool> for_no = {});

// Rescales output i's logit z to a z + b (its weights and bias in params) so
// that the probabilities chosen[0] and chosen[1] become fixed[0] and
// fixed[1]. A gap between the chosen levels below 1 in logits counts as 1
// ("no" then sits 1 below "yes"), so the scores keep their spread instead of
// piling up at 0 and 1, and the band between the levels stays.
void FitOutput(const Shape& shape, size_t i, std::array<float, 2> chosen,
               std::array<float, 2> fixed, std::vector<float>* params);

// The validation table: per output its AUC and, among the positives and
// among the negatives, the shares of "Yes", "Possible" and "No" under the
// model's thresholds. Several lines, each ending in a newline.
std::string Table(const nn::Meta& meta, const Predictions& predictions,
                  std::span<const Sample> samples);

}  // namespace train
