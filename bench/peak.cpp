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

// Independent chains of multiplies and of adds, each result needed by the
// next round of its chain, and the constants from memory at run time so
// that nothing folds. AVX2's 16 registers hold 7 + 7 chains and the two
// constants: on an AVX-512 machine of AMD's family 26 that reaches 117
// GFLOP/s, while 8 + 8 chains with the constants as memory operands reach
// 71 (two vector loads a cycle) and 12 + 12, spilled, 66.
__attribute__((target("avx2"))) double mulAdd8(long iters) {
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

// AVX-512's 32 registers hold 12 + 12 chains and both constants: the two
// multiply and two add pipes full through a latency of up to 6 cycles.
__attribute__((target("avx512f"))) double mulAdd16(long iters) {
  constexpr int kChains = 12;
  const __m512 one = _mm512_set1_ps(one_v), zero = _mm512_set1_ps(zero_v);
  __m512 m[kChains], a[kChains];
  for (int i = 0; i < kChains; i++) m[i] = a[i] = _mm512_set1_ps(1.0f + i);
  for (long n = 0; n < iters; n++) {
#pragma GCC unroll 12
    for (int i = 0; i < kChains; i++) {
      m[i] = _mm512_mul_ps(m[i], one);
      a[i] = _mm512_add_ps(a[i], zero);
    }
  }
  __m512 s = zero;
  for (int i = 0; i < kChains; i++) s = _mm512_add_ps(s, _mm512_add_ps(m[i], a[i]));
  benchmark::DoNotOptimize(s);
  return 2.0 * kChains * 16 * static_cast<double>(iters);
}

// The widest of the two that this machine runs, or null.
double (*widest())(long) {
  if (__builtin_cpu_supports("avx512f")) return mulAdd16;
  if (__builtin_cpu_supports("avx2")) return mulAdd8;
  return nullptr;
}
#endif

double seconds_of(double (*kernel)(long), long iters, double* flops) {
  const auto t0 = std::chrono::steady_clock::now();
  *flops = kernel(iters);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double bestOf(double (*kernel)(long), double seconds) {
  double flops = 0;
  long iters = 100000;
  const double t = seconds_of(kernel, iters, &flops);
  iters = std::max(1L, static_cast<long>(static_cast<double>(iters) * seconds / 5 / t));
  double best = 0;
  for (int run = 0; run < 5; run++) {
    const double s = seconds_of(kernel, iters, &flops);
    best = std::max(best, flops / s / 1e9);
  }
  return best;
}

}  // namespace

double PeakGflopsNow(double seconds) {
#if defined(__x86_64__)
  if (auto kernel = widest()) return bestOf(kernel, seconds);
#endif
  (void)seconds;
  return 0.0;
}

double PeakGflops() {
  static const double peak = PeakGflopsNow(1.0);
  return peak;
}

namespace {

void peakBench(benchmark::State& state, bool usable, double (*kernel)(long)) {
#if defined(__x86_64__)
  if (!usable) {
    state.SkipWithError("not on this processor");
    return;
  }
  double flops = 0;
  for (auto _ : state) flops += kernel(1 << 20);
  state.counters["GFLOP/s"] = benchmark::Counter(flops / 1e9, benchmark::Counter::kIsRate);
#else
  (void)usable;
  (void)kernel;
  state.SkipWithError("not x86-64");
#endif
}

#if defined(__x86_64__)
void BM_PeakMulAdd(benchmark::State& state) {
  peakBench(state, __builtin_cpu_supports("avx2"), mulAdd8);
}
void BM_PeakMulAdd512(benchmark::State& state) {
  peakBench(state, __builtin_cpu_supports("avx512f"), mulAdd16);
}
#else
void BM_PeakMulAdd(benchmark::State& state) { peakBench(state, false, nullptr); }
void BM_PeakMulAdd512(benchmark::State& state) { peakBench(state, false, nullptr); }
#endif
BENCHMARK(BM_PeakMulAdd);
BENCHMARK(BM_PeakMulAdd512);

}  // namespace
