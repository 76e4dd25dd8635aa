#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "nn/kernels.h"

namespace nn {
namespace {

std::atomic<const KernelSet*> forced{nullptr};

#if defined(__x86_64__)
// The processor's AVX-512 Foundation, and an operating system that saves
// the opmask and all 32 zmm registers on a context switch (XCR0 bits 1-2
// for xmm/ymm, 5-7 for opmask and zmm), which CPUID alone does not tell.
bool hasAvx512() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
  unsigned lo, hi;
  asm("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 0xe6) != 0xe6) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX512F);
}

bool has(const KernelSet& set) {
  if (&set == &Avx512Kernels()) {
    static const bool ok = hasAvx512() && __builtin_cpu_supports("avx2");
    return ok;
  }
  if (&set == &Avx2Kernels()) {
    static const bool ok = __builtin_cpu_supports("avx2");
    return ok;
  }
  return true;
}
#endif

const KernelSet& widest() {
#if defined(__x86_64__)
  if (has(Avx512Kernels())) return Avx512Kernels();
  if (has(Avx2Kernels())) return Avx2Kernels();
#endif
  return BaselineKernels();
}

}  // namespace

const KernelSet* UsableKernels(const char* name) {
  const KernelSet* sets[] = {
#if defined(__x86_64__)
      &Avx512Kernels(), &Avx2Kernels(),
#endif
      &BaselineKernels()};
  for (const KernelSet* set : sets) {
    if (std::strcmp(set->name, name) != 0) continue;
#if defined(__x86_64__)
    if (!has(*set)) return nullptr;
#endif
    return set;
  }
  return nullptr;
}

const KernelSet& ActiveKernels() {
  if (const KernelSet* set = forced.load(std::memory_order_relaxed)) return *set;
  static const KernelSet& best = widest();
  return best;
}

void ForceKernels(const KernelSet* set) { forced.store(set, std::memory_order_relaxed); }

void ForceBaseline(bool on) { ForceKernels(on ? &BaselineKernels() : nullptr); }

}  // namespace nn
