// The layers of the forward pass written as plainly as they can be: one
// output value at a time, every tap bounds-tested, every sum in its stated
// order. Slow on purpose; with ReferenceForward they are the yardstick that
// the kernels must match bit for bit. Activations are laid out channel,
// then time step, then bin: value (c, t, f) of an array with T steps and F
// bins sits at (c * T + t) * F + f.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "nn/model.h"

namespace testing_support {

// The larger operand; not-a-number if either is; max(-0, +0) = +0. Written
// apart from the library's max, so that one checks the other.
float PlainMax(float a, float b);

// A 3 x 3 convolution whose taps outside the input are skipped, then bias
// and ReLU. x holds channels x T x F values; the result meta.Out x T x F.
// Each output value sums its products in the order input channel, kernel
// row, kernel column, from +0, with the bias last.
std::vector<float> PlainConv3x3(std::span<const float> x, int64_t channels, int64_t T, int64_t F,
                                const nn::ConvMeta& meta, std::span<const float> w,
                                std::span<const float> b);

struct PlainPooled {
  std::vector<float> y;
  int64_t steps = 0;  // T'
  int64_t bins = 0;   // F'
};

// Max pooling over windows of PoolT steps by PoolF bins, from -inf, the
// steps and bins that fill no whole window dropped. With both factors 1 the
// input array is handed back as it is.
PlainPooled PlainMaxpool(std::vector<float> x, int64_t channels, int64_t T, int64_t F,
                         int64_t PoolT, int64_t PoolF);

}  // namespace testing_support
