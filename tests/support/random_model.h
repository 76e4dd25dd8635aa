// Random models and images for comparing forward passes: any shape, fixed by
// a seed, with weights of a size that keeps the activations neither dead nor
// exploding.
#pragma once

#include <cstdint>
#include <vector>

#include "nn/model.h"

namespace testing_support {

struct ModelShape {
  int64_t bins = 63;
  std::vector<nn::ConvMeta> convs;  // In of each layer must follow the last Out
  int64_t hidden = 64;
  int64_t outputs = 3;
  float scale = 32.0f;
};

// Bins 63, {1->16 2x2} {16->32 2x2} {32->32 1x2} {32->64 1x1}, Hidden 64, 3 outputs.
ModelShape DefaultShape();

// Weights uniform in +-sqrt(6 / fan-in), biases uniform in +-0.1; feat and
// tpool worked out as the loader does; outputs named o0, o1, ...
nn::Weights RandomWeights(const ModelShape& shape, uint64_t seed);

// RandomWeights compiled.
nn::Model RandomModel(const ModelShape& shape, uint64_t seed);

// The weights compiled, or the test program ends with Compile's message.
nn::Model MustCompile(nn::Weights weights);

// Overwrites `count` randomly chosen entries of `array` with `value`.
void Plant(std::vector<float>& array, uint64_t seed, int count, float value);

// `count` random pixel bytes of which about `zero_share` are 0, as after
// background removal.
std::vector<uint8_t> RandomPixels(int64_t count, uint64_t seed, double zero_share = 0.4);

}  // namespace testing_support
