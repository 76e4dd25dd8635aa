// The kernels for every processor: SSE2 on x86-64, whatever vectors the
// compiler has elsewhere. Each 8-lane vector becomes two or more registers,
// so the blocks are smaller.
#include "nn/kernels.h"

#define KERNEL_CONV_NP 2
#define KERNEL_DENSE_NT 1
#define KERNEL_DENSE_NQ 4
#include "nn/kernels_body.h"

namespace nn {

const KernelSet& BaselineKernels() {
  static constexpr KernelSet set{"baseline", false, convKernel, poolKernel, denseKernel, scaleKernel};
  return set;
}

}  // namespace nn
