#include <atomic>

#include "nn/kernels.h"

namespace nn {
namespace {

std::atomic<bool> forced{false};

bool hasAvx2() {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace

const KernelSet& ActiveKernels() {
#if defined(__x86_64__)
  if (!forced.load(std::memory_order_relaxed) && hasAvx2()) return Avx2Kernels();
#endif
  return BaselineKernels();
}

void ForceBaseline(bool on) { forced.store(on, std::memory_order_relaxed); }

}  // namespace nn
