// The default model, a whole weights file compiled into the program.
#pragma once

#include <cstdint>
#include <span>

namespace roost {

std::span<const uint8_t> DefaultWeights();

}  // namespace roost
