// The kernels for processors with AVX2 (and without FMA: every product and
// sum is rounded on its own). Only called after the processor was checked.
#include "nn/kernels.h"

#if defined(__x86_64__)

#pragma GCC target("avx2")

// 12 accumulators of 4 channels x 3 vectors: enough independent sums to
// keep both adders busy through their latency, and they fit the 16
// registers with the inputs.
#define KERNEL_CONV_NB 3
#define KERNEL_CONV_ASM 1
#define KERNEL_DENSE_NT 2
#include "nn/kernels_body.h"

namespace nn {

const kernel_set& avx2Kernels() {
  static constexpr kernel_set set{"avx2", convKernel, poolKernel, denseKernel, scaleKernel};
  return set;
}

}  // namespace nn

#endif
