// One training image on the default network's shape, one thread: the forward
// and backward passes of the trainer, plain (network.h) and packed
// (packed_network.h, with the AVX2 kernels and the baseline ones). Both
// give the same bits; this shows what the packing buys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "nn/kernels.h"
#include "train/network.h"
#include "train/packed_network.h"

namespace {

// Builds the shape once, on the first call, and hands every benchmark the same object, so plain
// and packed steps work on identical layer sizes. The first two numbers of the Convs entries
// chain: 1 to 16, 16 to 32, 32 to 32, 32 to 64, so each entry starts from what the one before it
// ends with.
const train::Shape& defaultShape() {
  static const train::Shape shape = [] {
    nn::Meta m;
    m.Scale = 32;
    m.Bins = 63;
    m.Hidden = 64;
    m.Outputs = {"LT", "ST", "Bat"};
    m.Convs = {{1, 16, 2, 2}, {16, 32, 2, 2}, {32, 32, 1, 2}, {32, 64, 1, 1}};
    return *train::ShapeOf(m);
  }();
  return shape;
}

// The fixed seed gives the same pixels for the same step count, which keeps the timings of
// different benchmarks comparable. The 63 must match m.Bins in defaultShape.
std::vector<float> input(int64_t steps) {
  std::mt19937_64 rng(2);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> px(static_cast<size_t>(steps * 63));
  // Draws up to 100 become 0 and 255 becomes 155, so about 39 % of the pixels (101 of 256) are
  // zero.
  for (uint8_t& p : px) p = static_cast<uint8_t>(std::max(0, byte(rng) - 100));
  return train::Scaled<float>(defaultShape(), px);
}

// One value per output, in the order of m.Outputs: LT 1, ST 0, Bat 1.
const std::vector<float> kTarget = {1, 0, 1};

void BM_StepPlain(benchmark::State& state) {
  const train::Shape& shape = defaultShape();
  const std::vector<float> params = train::HeInit(shape, 1);
  const int64_t steps = state.range(0);
  const std::vector<float> x = input(steps);
  std::vector<float> grad(shape.size);
  // Forward fills the trace and Backward reads it, so the two must run in this order on the same
  // trace.
  train::Trace<float> tr;
  for (auto _ : state) {
    train::Forward<float>(shape, params, x, steps, &tr);
    train::Backward<float>(shape, params, tr, kTarget, grad);
    benchmark::DoNotOptimize(grad.data());
  }
  state.counters["images/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void packed(benchmark::State& state, bool baseline) {
  const train::Shape& shape = defaultShape();
  const std::vector<float> params = train::HeInit(shape, 1);
  const int64_t steps = state.range(0);
  const std::vector<float> x = input(steps);
  std::vector<float> grad(shape.size);
  // The choice is made before the label is read and the network is packed, so both come after the
  // switch.
  nn::ForceBaseline(baseline);
  state.SetLabel(nn::ActiveKernels().name);
  // Packing stays outside the timed loop; BM_Pack times it by itself.
  const train::PackedNetwork net(shape, params);
  train::PackedTrace tr;
  for (auto _ : state) {
    train::Forward(net, x, steps, &tr);
    train::Backward(net, &tr, kTarget, grad);
    benchmark::DoNotOptimize(grad.data());
  }
  // The switch outlives this function, so it is put back for whichever benchmark runs next.
  nn::ForceBaseline(false);
  state.counters["images/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StepPacked(benchmark::State& state) { packed(state, false); }
void BM_StepPackedBaseline(benchmark::State& state) { packed(state, true); }

// The repacking itself, once per batch.
void BM_Pack(benchmark::State& state) {
  const train::Shape& shape = defaultShape();
  const std::vector<float> params = train::HeInit(shape, 1);
  for (auto _ : state) {
    train::PackedNetwork net(shape, params);
    benchmark::DoNotOptimize(&net);
  }
}

// The argument is the step count read through state.range(0): 207 steps of 63 bins make 13041
// pixels an image.
BENCHMARK(BM_StepPlain)->Arg(207)->UseRealTime();
BENCHMARK(BM_StepPacked)->Arg(207)->UseRealTime();
BENCHMARK(BM_StepPackedBaseline)->Arg(207)->UseRealTime();
BENCHMARK(BM_Pack)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
