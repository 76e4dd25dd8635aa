// Whether a model can be measured at all: a weight that is not a finite
// number, or a scale of 0, makes every probability NaN, and a measurement
// of it would be nothing but "Possible".
#pragma once

#include "base/error.h"
#include "nn/model.h"

namespace evalmodel {

// Fails with "<name>: <what> is <value>; only a model whose weights are
// finite numbers can be measured", naming the first array and index found.
base::Status CheckFinite(const nn::Weights& weights, const std::string& name);

}  // namespace evalmodel
