// Forward around the stream: the size check before it and the output layer
// after it, shared by Forward and Explain so that both give the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "nn/model.h"

namespace nn {

// The refusal of Forward for pixels that are not steps x Bins bytes of at
// least MinSteps steps.
base::Status CheckSize(const Model& model, size_t pixel_count, int64_t steps);

// Forward up to the dense layer: the Hidden maxima over time of the dense
// units' ReLU values. Same checks and errors as Forward.
base::Result<std::vector<float>> ForwardHidden(const Model& model,
                                               std::span<const uint8_t> pixels, int64_t steps);

// The logit of output i: hb(i), then h(j) x hw(i x Hidden + j) added for j
// in order.
float Logit(const Model& model, std::span<const float> h, size_t i);

// 1 / (exp(-e) + 1) in double precision, rounded to single. Nothing clamps it.
float Logistic(float e);

// The logistic output layer over the hidden maxima.
std::vector<float> OutputLayer(const Model& model, std::span<const float> h);

}  // namespace nn
