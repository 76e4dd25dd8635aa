// The kernels for processors with AVX2 (and without FMA: every product and
// sum is rounded on its own). Only called after the processor was checked.
// The whole file is built for AVX2 (nn/CMakeLists.txt), so it includes no
// header with inline functions of external linkage: the linker could pick
// their AVX2 copies for callers on any processor.
#include "nn/kernels.h"

#if defined(__x86_64__)

// The written-out block of 6 positions x 16 channels where the input
// channel stride has a copy of it, 4 positions of the portable one else.
#define KERNEL_CONV_NP 4
#define KERNEL_CONV_ASM 1
#define KERNEL_DENSE_NT 6
#define KERNEL_DENSE_NQ 2
#include "nn/kernels_body.h"

namespace nn {

const KernelSet& Avx2Kernels() {
  static constexpr KernelSet set{"avx2", true, convKernel, poolKernel, denseKernel, scaleKernel};
  return set;
}

}  // namespace nn

#endif
