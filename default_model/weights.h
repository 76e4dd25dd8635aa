// The default model: cmd/roost/default.weights, a whole weights file
// compiled into every program that links this library (roost itself, and the
// tools that start from or compare against the default model).
#pragma once

#include <cstdint>
#include <span>

namespace default_model {

std::span<const uint8_t> Weights();

}  // namespace default_model
