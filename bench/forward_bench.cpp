// Forward on the default network's shape with random weights, one thread:
// images/s, GFLOP/s and the share of this machine's unfused peak (measured
// by peak.cpp next to each benchmark, with the widest vectors it has), for
// every kernel set this machine runs; and Explain, the evidence path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/peak.h"
#include "default_model/weights.h"
#include "ex7/image.h"
#include "nn/evidence.h"
#include "nn/kernels.h"
#include "nn/model.h"
#include "synth/synth.h"

namespace {

std::vector<float> uniform(std::mt19937_64& rng, int64_t n, int64_t fan_in) {
  std::uniform_real_distribution<float> dist(-1, 1);
  const float limit = std::sqrt(6.0f / static_cast<float>(fan_in));
  std::vector<float> v(static_cast<size_t>(n));
  for (float& x : v) x = dist(rng) * limit;
  return v;
}

// The default model's shape: 63 bins, {1->16 2x2} {16->32 2x2} {32->32 1x2}
// {32->64 1x1}, 64 hidden units, 3 outputs.
nn::Model defaultShape() {
  std::mt19937_64 rng(1);
  nn::Weights m;
  m.meta.Scale = 32;
  m.meta.Bins = 63;
  m.meta.Hidden = 64;
  m.meta.Outputs = {"LT", "ST", "Bat"};
  m.meta.Convs = {{1, 16, 2, 2}, {16, 32, 2, 2}, {32, 32, 1, 2}, {32, 64, 1, 1}};
  int64_t bins = 63, channels = 1;
  for (const nn::ConvMeta& c : m.meta.Convs) {
    m.convs.push_back({c, uniform(rng, c.In * c.Out * 9, c.In * 9), uniform(rng, c.Out, 10)});
    bins /= c.PoolF;
    m.tpool *= c.PoolT;
    channels = c.Out;
  }
  m.feat = channels * bins;
  m.dw = uniform(rng, m.feat * m.meta.Hidden, m.feat);
  m.db = uniform(rng, m.meta.Hidden, 10);
  m.hw = uniform(rng, 3 * m.meta.Hidden, m.meta.Hidden);
  m.hb = uniform(rng, 3, 10);
  return *nn::Compile(std::move(m));
}

// Multiplies and adds of one image, counted separately and for all nine
// taps, as the network's shape gives them.
double flopsPerImage(const nn::Weights& m, int64_t steps) {
  double flops = 0;
  int64_t T = steps, F = m.meta.Bins;
  for (const nn::conv& c : m.convs) {
    flops += 2.0 * 9 * static_cast<double>(c.meta.In * c.meta.Out * T * F);
    T /= c.meta.PoolT;
    F /= c.meta.PoolF;
  }
  flops += 2.0 * static_cast<double>(m.feat * m.meta.Hidden * T);
  flops += 2.0 * static_cast<double>(m.meta.Hidden * static_cast<int64_t>(m.meta.Outputs.size()));
  return flops;
}

std::vector<uint8_t> pixels(int64_t count) {
  std::mt19937_64 rng(2);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> px(static_cast<size_t>(count));
  for (uint8_t& p : px) p = static_cast<uint8_t>(std::max(0, byte(rng) - 100));
  return px;
}

void run(benchmark::State& state, const char* set_name) {
  const nn::KernelSet* set = nn::UsableKernels(set_name);
  if (set == nullptr) {
    state.SkipWithError("kernels not on this machine");
    return;
  }
  static const nn::Model model = defaultShape();
  const int64_t steps = state.range(0);
  const std::vector<uint8_t> px = pixels(steps * 63);
  // The peak just before and just after, the higher of the two: the ratio
  // then errs low when the load changes during the run.
  const double before = PeakGflopsNow(0.2);
  nn::ForceKernels(set);
  state.SetLabel(nn::ActiveKernels().name);
  for (auto _ : state) {
    auto p = model.Forward(px, steps);
    benchmark::DoNotOptimize(p);
  }
  nn::ForceKernels(nullptr);
  const double peak = std::max(before, PeakGflopsNow(0.2));
  const double images = static_cast<double>(state.iterations());
  const double flops = images * flopsPerImage(model.weights(), steps);
  state.SetItemsProcessed(state.iterations());
  state.counters["images/s"] = benchmark::Counter(images, benchmark::Counter::kIsRate);
  state.counters["GFLOP/s"] = benchmark::Counter(flops / 1e9, benchmark::Counter::kIsRate);
  if (peak > 0) {
    state.counters["of_peak"] = benchmark::Counter(flops / 1e9 / peak, benchmark::Counter::kIsRate);
    state.counters["peak_GFLOP/s"] = peak;
  }
}

// The default model on survey-like images of 300 steps (roost-synth's
// second world, background removed), where most convolution and dense
// inputs are exact zeros that the kernels leave out: the figure a survey
// sees. GFLOP/s counts every product of the shape, left out or not.
void BM_ForwardSurvey(benchmark::State& state, const char* set_name) {
  const nn::KernelSet* set = nn::UsableKernels(set_name);
  if (set == nullptr) {
    state.SkipWithError("kernels not on this machine");
    return;
  }
  static const nn::Model model = *nn::Load(default_model::Weights());
  static const std::vector<std::vector<uint8_t>> images = [] {
    synth::Options options;
    options.min_steps = options.max_steps = 300;
    std::vector<std::vector<uint8_t>> out;
    for (uint64_t i = 0; i < 200; i++) {
      const synth::Sample s = synth::Generate(7, i, options);
      out.push_back(ex7::Normalise(s.steps, s.pixels));
    }
    return out;
  }();
  const double before = PeakGflopsNow(0.2);
  nn::ForceKernels(set);
  state.SetLabel(nn::ActiveKernels().name);
  size_t k = 0;
  for (auto _ : state) {
    auto p = model.Forward(images[k], 300);
    benchmark::DoNotOptimize(p);
    k = (k + 1) % images.size();
  }
  nn::ForceKernels(nullptr);
  const double peak = std::max(before, PeakGflopsNow(0.2));
  const double n = static_cast<double>(state.iterations());
  const double flops = n * flopsPerImage(model.weights(), 300);
  state.counters["images/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.counters["GFLOP/s"] = benchmark::Counter(flops / 1e9, benchmark::Counter::kIsRate);
  if (peak > 0) {
    state.counters["of_peak"] = benchmark::Counter(flops / 1e9 / peak, benchmark::Counter::kIsRate);
    state.counters["peak_GFLOP/s"] = peak;
  }
}

// For a busy machine: many short rounds, each timing Forward and then the
// peak kernel for about 20 ms apiece, and the median of the rounds' ratios,
// so that both sides of each ratio saw nearly the same load.
void BM_ForwardPaired(benchmark::State& state) {
  static const nn::Model model = defaultShape();
  const int64_t steps = state.range(0);
  const std::vector<uint8_t> px = pixels(steps * 63);
  if (PeakGflopsNow(0.01) <= 0) {
    state.SkipWithError("no AVX2 nor AVX-512");
    return;
  }
  const double flops = flopsPerImage(model.weights(), steps);
  std::vector<double> ratios, rates;
  for (auto _ : state) {
    for (int round = 0; round < 25; round++) {
      int64_t n = 0;
      const auto t0 = std::chrono::steady_clock::now();
      double t = 0;
      do {
        auto p = model.Forward(px, steps);
        benchmark::DoNotOptimize(p);
        n++;
        t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      } while (t < 0.02);
      const double gflops = static_cast<double>(n) * flops / t / 1e9;
      ratios.push_back(gflops / PeakGflopsNow(0.02));
      rates.push_back(static_cast<double>(n) / t);
    }
  }
  std::sort(ratios.begin(), ratios.end());
  std::sort(rates.begin(), rates.end());
  state.counters["of_peak_median"] = ratios[ratios.size() / 2];
  state.counters["images/s_median"] = rates[rates.size() / 2];
  state.counters["images/s_best"] = rates.back();
  state.SetLabel(nn::ActiveKernels().name);
}

void BM_Forward(benchmark::State& state, const char* set) { run(state, set); }

// The evidence path: the dense layer a step at a time, and the winners.
void BM_Explain(benchmark::State& state) {
  static const nn::Model model = defaultShape();
  const int64_t steps = state.range(0);
  const std::vector<uint8_t> px = pixels(steps * 63);
  for (auto _ : state) {
    auto e = nn::Explain(model, px, steps);
    benchmark::DoNotOptimize(e);
  }
  state.counters["images/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(nn::ActiveKernels().name);
}

BENCHMARK_CAPTURE(BM_Forward, avx512, "avx512")->Arg(4)->Arg(64)->Arg(300)->Arg(1000)->UseRealTime();
BENCHMARK_CAPTURE(BM_Forward, avx2, "avx2")->Arg(4)->Arg(64)->Arg(300)->Arg(1000)->UseRealTime();
BENCHMARK_CAPTURE(BM_ForwardSurvey, avx512, "avx512")->UseRealTime();
BENCHMARK_CAPTURE(BM_ForwardSurvey, avx2, "avx2")->UseRealTime();
BENCHMARK_CAPTURE(BM_ForwardSurvey, baseline, "baseline")->UseRealTime();
BENCHMARK_CAPTURE(BM_Forward, baseline, "baseline")->Arg(4)->Arg(64)->Arg(300)->Arg(1000)->UseRealTime();
BENCHMARK(BM_ForwardPaired)->Arg(4)->Arg(64)->Arg(300)->Arg(1000)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Explain)->Arg(4)->Arg(300)->Arg(1000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
