// The inner loops of the packed backward pass (packed_network.h), compiled
// once for AVX2 and once for the baseline instruction set and picked with
// roost's forward kernels. Each keeps every value's own order of operations,
// so both sets give the same bits.
//
// Rows are laid out as the forward kernels lay them out, with a zero row
// above and below: channel c of step t, bin f at
// ((t + 1) * (bins + 2) + f + 1) * stride + c, the stride a multiple of 8
// but for the pixels (1).
#pragma once

#include <cstdint>

namespace train {

struct BackwardKernels {
  const char* name;
  // The weight gradients' sums of one convolution layer: for each weight
  // (o, c, ky, kx) and each output bin a sum over the steps in order from
  // +0, and those added over the bins in order from +0, written to
  // sums[(c * 9 + ky * 3 + kx) * out_stride + o]. x: the layer's input rows;
  // dz: the gradient at its output before ReLU, out_stride a multiple of 8.
  void (*weight_sums)(const float* x, int64_t in_stride, int64_t in_channels, const float* dz,
                      int64_t out_stride, int64_t steps, int64_t bins, float* sums);
  // The gradient of the layer's input, each value a sum from +0 over output
  // channel, kernel row, kernel column: w as [o][ky * 3 + kx][c] with c up
  // to in_stride (a multiple of 8), dx's border left as it is.
  void (*input_gradient)(const float* w, int64_t in_stride, const float* dz, int64_t out_stride,
                         int64_t out_channels, int64_t steps, int64_t bins, float* dx);
};

const BackwardKernels& BaselineBackwardKernels();
#if defined(__x86_64__)
const BackwardKernels& Avx2BackwardKernels();
#endif

// AVX2 exactly when nn::ActiveKernels() is the AVX2 set.
const BackwardKernels& ActiveBackwardKernels();

}  // namespace train
