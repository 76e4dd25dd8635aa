// The backward kernels for every processor.
#include "train/backward_kernels.h"

#include "train/backward_kernels_body.h"

namespace train {

const BackwardKernels& BaselineBackwardKernels() {
  static constexpr BackwardKernels set{"baseline", weightSums, inputGradient};
  return set;
}

}  // namespace train
