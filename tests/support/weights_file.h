// Writing weights files for tests.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "nn/model.h"

namespace testing_support {

// Magic "BATW1\n", the header's length (u32 little-endian), the header text,
// then the floats little-endian.
std::string WeightsFile(std::string_view header_json, std::span<const float> floats);

// A JSON header for the meta (keys in their usual lower-case form; layer
// keys In, Out, PoolT, PoolF; numbers written so they read back exactly).
std::string MetaJson(const nn::Meta& meta);

// A complete weights file for the model: MetaJson, then every array in file
// order (each layer's w and b, then dw, db, hw, hb).
std::string WeightsFileFor(const nn::Weights& weights);

}  // namespace testing_support
