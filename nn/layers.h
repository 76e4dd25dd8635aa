// The building blocks of the forward pass. Activations are single-precision
// arrays laid out channel, then time step, then bin: value (c, t, f) of an
// array with T steps and F bins sits at (c * T + t) * F + f.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "nn/model.h"

namespace nn {

// The larger operand; not-a-number if either is; max(-0, +0) = +0 in either
// order. Written out by hand so that it never becomes a bare maxss, which
// returns its second operand whenever either one is not a number.
inline float max(float a, float b) {
  if (a > b) return a;
  if (b > a) return b;
  // Equal values share their bits, except -0 and +0, whose AND is +0.
  if (a == b) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(a) & std::bit_cast<uint32_t>(b));
  }
  return a + b;  // unordered: at least one is not a number
}

// A 3 x 3 convolution with zero-free padding (taps outside the input are
// skipped), then bias and ReLU. x holds channels x T x F values; the result
// holds meta.Out x T x F. Each output value sums its products in the order
// input channel, kernel row, kernel column, from +0, with the bias last.
std::vector<float> conv3x3(std::span<const float> x, int64_t channels, int64_t T, int64_t F,
                           const ConvMeta& meta, std::span<const float> w,
                           std::span<const float> b);

struct Pooled {
  std::vector<float> y;
  int64_t steps = 0;  // T'
  int64_t bins = 0;   // F'
};

// Max pooling over windows of PoolT steps by PoolF bins; the steps and bins
// that do not fill a whole window are dropped. With both factors 1 the input
// array is handed back as it is.
Pooled maxpool(std::vector<float> x, int64_t channels, int64_t T, int64_t F, int64_t PoolT,
               int64_t PoolF);

}  // namespace nn
