// The forward pass written as plainly as it can be: one output value at a
// time, every tap bounds-tested, every sum in its stated order. Slow on
// purpose; it is the yardstick that every faster forward pass must match bit
// for bit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "nn/model.h"

namespace testing_support {

struct ReferenceResult {
  std::vector<std::vector<float>> layers;  // activations after each conv + pool
  std::vector<std::vector<float>> dense;  // each dense step's max(e, 0) of every unit
  std::vector<float> hidden;  // the dense units' maxima over time
  std::vector<float> p;       // one probability per output
};

// pixels must hold steps x Bins bytes with steps >= tpool.
ReferenceResult ReferenceForward(const nn::Model& model, std::span<const uint8_t> pixels,
                                 int64_t steps);

// Bit for bit the same float, or both not a number (payloads may differ).
bool SameFloat(float a, float b);

}  // namespace testing_support
