#include "bench/peak.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)
volatile float one_v = 1.0f, zero_v = 0.0f;

// 7 chains of vmulps and 7 of vaddps: the two multiply and the two add pipes
// full, every result needed by the next round. The constants come from
// memory at run time so that nothing folds.
__attribute__((target("avx2"))) double mulAdd(long iters) {
  constexpr int kChains = 7;
  const __m256 one = _mm256_set1_ps(one_v), zero = _mm256_set1_ps(zero_v);
  __m256 m[kChains], a[kChains];
  for (int i = 0; i < kChains; i++) m[i] = a[i] = _mm256_set1_ps(1.0f + i);
  for (long n = 0; n < iters; n++) {
#pragma GCC unroll 14
    for (int u = 0; u < 2 * kChains; u++) {
      const int i = u % kChains;
      m[i] = _mm256_mul_ps(m[i], one);
      a[i] = _mm256_add_ps(a[i], zero);
    }
  }
  __m256 s = zero;
  for (int i = 0; i < kChains; i++) s = _mm256_add_ps(s, _mm256_add_ps(m[i], a[i]));
  benchmark::DoNotOptimize(s);
  return 4.0 * kChains * 8 * static_cast<double>(iters);
}
#endif

double seconds_of(double (*kernel)(long), long iters, double* flops) {
  const auto t0 = std::chrono::steady_clock::now();
  *flops = kernel(iters);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

double PeakGflopsNow(double seconds) {
#if defined(__x86_64__)
  if (!__builtin_cpu_supports("avx2")) return 0.0;
  double flops = 0;
  long iters = 100000;
  const double t = seconds_of(mulAdd, iters, &flops);
  iters = std::max(1L, static_cast<long>(static_cast<double>(iters) * seconds / 5 / t));
  double best = 0;
  for (int run = 0; run < 5; run++) {
    const double s = seconds_of(mulAdd, iters, &flops);
    best = std::max(best, flops / s / 1e9);
  }
  return best;
#else
  (void)seconds;
  return 0.0;
#endif
}

double PeakGflops() {
  static const double peak = PeakGflopsNow(1.0);
  return peak;
}

namespace {

void BM_PeakMulAdd(benchmark::State& state) {
#if defined(__x86_64__)
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("no AVX2");
    return;
  }
  double flops = 0;
  for (auto _ : state) flops += mulAdd(1 << 20);
  state.counters["GFLOP/s"] = benchmark::Counter(flops / 1e9, benchmark::Counter::kIsRate);
#else
  state.SkipWithError("not x86-64");
#endif
}
BENCHMARK(BM_PeakMulAdd);

}  // namespace
