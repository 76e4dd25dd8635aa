/*
 * Generates model weights and pixel bytes from seeds, so that a failing comparison can be
 * repeated. RandomWeights draws each array in turn from one generator while it tracks the channels
 * and bins left after each layer, and RandomModel passes the outcome through MustCompile. The
 * standard fixes the generator's sequence but not the distributions' algorithms, so another
 * standard library may give other values for the same seed.
 */
#include "tests/support/random_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>

namespace testing_support {
namespace {

std::vector<float> uniform(std::mt19937_64& rng, int64_t n, double limit) {
  std::uniform_real_distribution<double> dist(-limit, limit);
  std::vector<float> v(static_cast<size_t>(n));
  for (float& x : v) x = static_cast<float>(dist(rng));
  return v;
}

// A uniform draw in +-L has variance L * L / 3, here 2 / fan_in; a fan-in of 9 gives a limit of
// about 0.816. A fan-in below 1 counts as 1, which avoids dividing by zero.
double heLimit(int64_t fan_in) { return std::sqrt(6.0 / static_cast<double>(fan_in > 0 ? fan_in : 1)); }

}  // namespace

ModelShape DefaultShape() {
  ModelShape s;
  s.convs = {{1, 16, 2, 2}, {16, 32, 2, 2}, {32, 32, 1, 2}, {32, 64, 1, 1}};
  return s;
}

nn::Weights RandomWeights(const ModelShape& shape, uint64_t seed) {
  std::mt19937_64 rng(seed);
  nn::Weights m;
  m.meta.Version = "random-" + std::to_string(seed);
  m.meta.Scale = shape.scale;
  m.meta.Bins = shape.bins;
  m.meta.Convs = shape.convs;
  m.meta.Hidden = shape.hidden;
  for (int64_t i = 0; i < shape.outputs; i++) {
    // Appended rather than "o" + ...: GCC 12 warns falsely on the latter.
    std::string name = "o";
    name += std::to_string(i);
    m.meta.Outputs.push_back(std::move(name));
  }

  int64_t channels = 1;
  int64_t bins = shape.bins;
  for (const nn::ConvMeta& c : shape.convs) {
    nn::conv layer;
    layer.meta = c;
    // The order of the draws is part of what a seed means: moving or adding one changes every
    // array drawn after it.
    layer.w = uniform(rng, c.In * c.Out * 9, heLimit(c.In * 9));
    layer.b = uniform(rng, c.Out, 0.1);
    m.convs.push_back(std::move(layer));
    // Truncates as the pooling does. The default shape goes 63, 31, 15, 7, 7, so feat is 64 * 7 =
    // 448, and tpool becomes 4.
    bins /= c.PoolF;
    m.tpool *= c.PoolT;
    channels = c.Out;
  }
  m.feat = channels * bins;
  m.dw = uniform(rng, m.feat * shape.hidden, heLimit(m.feat));
  m.db = uniform(rng, shape.hidden, 0.1);
  m.hw = uniform(rng, shape.outputs * shape.hidden, heLimit(shape.hidden));
  m.hb = uniform(rng, shape.outputs, 0.1);
  return m;
}

nn::Model RandomModel(const ModelShape& shape, uint64_t seed) {
  return MustCompile(RandomWeights(shape, seed));
}

nn::Model MustCompile(nn::Weights weights) {
  auto model = nn::Compile(std::move(weights));
  if (!model) {
    std::fprintf(stderr, "MustCompile: %s\n", model.error().message.c_str());
    std::abort();
  }
  return std::move(*model);
}

void Plant(std::vector<float>& array, uint64_t seed, int count, float value) {
  // With no entries, size() - 1 would wrap round to the largest size_t.
  if (array.empty()) return;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, array.size() - 1);
  // Entries are picked with replacement, so fewer than count distinct ones may change.
  for (int i = 0; i < count; i++) array[pick(rng)] = value;
}

std::vector<uint8_t> RandomPixels(int64_t count, uint64_t seed, double zero_share) {
  std::mt19937_64 rng(seed);
  std::bernoulli_distribution zero(zero_share);
  // Starts at 1 so that zeros come only from the zero_share draw.
  std::uniform_int_distribution<int> byte(1, 255);
  std::vector<uint8_t> px(static_cast<size_t>(count));
  for (uint8_t& p : px) p = zero(rng) ? 0 : static_cast<uint8_t>(byte(rng));
  return px;
}

}  // namespace testing_support
