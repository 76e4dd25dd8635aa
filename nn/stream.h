// The forward pass as a stream over time: each layer keeps only the few rows
// that its next band of output needs, so the memory of a call depends on the
// model's shape and not on the number of steps. The network is local in time
// up to the maximum over time, and that maximum is exact in any order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "nn/model.h"
#include "nn/plan.h"

namespace nn {

// The Hidden maxima over time of the dense units' ReLU values. pixels must
// hold steps x Bins bytes with steps >= tpool (CheckSize). With winners, also
// the dense layer's time step at which each maximum was reached: the first
// step that holds the final value, or for a maximum that is not a number the
// first step that was not a number. The maxima are the same bits either way.
std::vector<float> StreamHidden(const Model& model, std::span<const uint8_t> pixels,
                                int64_t steps, std::vector<int64_t>* winners = nullptr);

// The bytes that one call of StreamHidden holds for a network of this
// layout, whatever the number of steps (the pixels and the shared repacked
// weights not counted); INT64_MAX for any count that does not fit.
int64_t WorkspaceBytes(const StreamLayout& layout);

}  // namespace nn
