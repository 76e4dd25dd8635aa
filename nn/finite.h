// Whether every weight of a model is a finite number. A NaN or infinite
// weight makes probabilities NaN, which roost reports as "Possible" but
// which no measure of a model (roost-eval) or of training (roost-train) can
// rank, so those tools refuse such a model with what this names.
#pragma once

#include <string>

#include "nn/model.h"

namespace nn {

// "<array>[<index>] is <value>" for the first weight or bias that is not a
// finite number, looked for in the order of the file (each convolution's
// weights then biases, the dense layer's, the output layer's), e.g.
// "convolution 1 weight[3] is NaN", "output bias[2] is +Inf"; "" when there
// is none. The scale and the thresholds are the callers' to judge.
std::string FirstNonFinite(const Weights& weights);

}  // namespace nn
