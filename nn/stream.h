// The forward pass as a stream over time: each layer keeps only the few rows
// that its next band of output needs, so the memory of a call depends on the
// model's shape and not on the number of steps. The network is local in time
// up to the maximum over time, and that maximum is exact in any order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "nn/model.h"

namespace nn {

// The Hidden maxima over time of the dense units' ReLU values. pixels must
// hold steps x Bins bytes with steps >= tpool (checkSize).
std::vector<float> streamHidden(const Model& model, std::span<const uint8_t> pixels,
                                int64_t steps);

}  // namespace nn
