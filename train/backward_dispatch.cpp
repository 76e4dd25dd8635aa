/*
 * Takes the AVX2 backward kernels only when the forward pass runs its own AVX2 set.
 */
#include "nn/kernels.h"
#include "train/backward_kernels.h"

namespace train {

const BackwardKernels& ActiveBackwardKernels() {
#if defined(__x86_64__)
  if (nn::ActiveKernels().avx2) return Avx2BackwardKernels();
#endif
  return BaselineBackwardKernels();
}

}  // namespace train
