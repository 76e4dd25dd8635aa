// The backward kernels for processors with AVX2 (and without FMA: every
// product and sum is rounded on its own). Only called after the processor
// was checked. The whole file is built for AVX2 (train/CMakeLists.txt), so it
// includes no header with inline functions of external linkage: the linker
// could pick their AVX2 copies for callers on any processor.
#include "train/backward_kernels.h"

#if defined(__x86_64__)

#include "train/backward_kernels_body.h"

namespace train {

const BackwardKernels& Avx2BackwardKernels() {
  static constexpr BackwardKernels set{"avx2", weightSums, inputGradient};
  return set;
}

}  // namespace train

#endif
