// Writing a weights file, the inverse of Load.
#pragma once

#include <span>
#include <string>

#include "nn/model.h"

namespace nn {

// The JSON header for meta, keys in their usual form ("version", ...; layer
// keys In, Out, PoolT, PoolF). Floats are written in the shortest form that
// reads back as the same float; JSON has no form for a non-finite one, which
// is written as null. Text is written as given: bytes that are not valid
// UTF-8 read back as U+FFFD.
std::string MetaJson(const Meta& meta);

// A complete weights file: magic, the length of MetaJson(weights.meta), the
// header, then every array in file order (each layer's w and b, then dw, db,
// hw, hb) as little-endian floats, bit for bit.
std::string Save(const Weights& weights);

// Appends floats little-endian, bit for bit.
void AppendFloats(std::string* out, std::span<const float> floats);

}  // namespace nn
