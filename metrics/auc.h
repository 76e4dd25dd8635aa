// The area under the ROC curve of one output's scores against its targets.
#pragma once

#include <span>

namespace metrics {

// Probability that a random positive (y > 0.5) scores above a random
// negative, ties counting one half. NaN when either class is empty or any
// score is NaN (a model with a broken weight); infinite scores rank as any
// other.
double Auc(std::span<const float> p, std::span<const float> y);

}  // namespace metrics
