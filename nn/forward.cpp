#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "nn/layers.h"
#include "nn/model.h"

namespace nn {

base::Status checkSize(const Model& model, size_t pixel_count, int64_t steps) {
  const int64_t bins = model.meta.Bins;
  int64_t want = 0;
  // An overflowing or negative product matches no pixel count.
  const bool fits = !__builtin_mul_overflow(steps, bins, &want) && want >= 0;
  if (!fits || static_cast<uint64_t>(want) != pixel_count || steps < model.tpool) {
    return base::Fail("forward: " + std::to_string(pixel_count) + " pixels for " +
                      std::to_string(steps) + " steps \u00d7 " + std::to_string(bins) +
                      " bins (min " + std::to_string(model.tpool) + " steps)");
  }
  return {};
}

namespace {

std::vector<float> scaled(std::span<const uint8_t> pixels, float scale) {
  std::vector<float> x(pixels.size());
  for (size_t i = 0; i < pixels.size(); i++) x[i] = static_cast<float>(pixels[i]) / scale;
  return x;
}

// The dense layer on every time step of x (channels x T x F), keeping each
// unit's largest ReLU value over time.
std::vector<float> dense(const Model& model, std::span<const float> x, int64_t channels,
                         int64_t T, int64_t F) {
  const int64_t feat = channels * F;
  const int64_t hidden = model.meta.Hidden;
  std::vector<float> h(static_cast<size_t>(hidden), -std::numeric_limits<float>::infinity());
  std::vector<float> v(static_cast<size_t>(feat));
  for (int64_t t = 0; t < T; t++) {
    for (int64_t c = 0; c < channels; c++) {
      const float* row = x.data() + (c * T + t) * F;
      for (int64_t f = 0; f < F; f++) v[static_cast<size_t>(c * F + f)] = row[f];
    }
    for (int64_t j = 0; j < hidden; j++) {
      const float* wj = model.dw.data() + j * feat;
      float e = model.db[static_cast<size_t>(j)];
      for (int64_t k = 0; k < feat; k++) e = e + v[static_cast<size_t>(k)] * wj[k];
      h[static_cast<size_t>(j)] = max(h[static_cast<size_t>(j)], max(e, 0.0f));
    }
  }
  return h;
}

}  // namespace

base::Result<std::vector<float>> forwardHidden(const Model& model,
                                               std::span<const uint8_t> pixels, int64_t steps) {
  if (auto ok = checkSize(model, pixels.size(), steps); !ok) return base::Fail(ok.error());
  std::vector<float> x = scaled(pixels, model.meta.Scale);
  int64_t channels = 1;
  int64_t T = steps;
  int64_t F = model.meta.Bins;
  for (const conv& layer : model.convs) {
    x = conv3x3(x, channels, T, F, layer.meta, layer.w, layer.b);
    pooled p = maxpool(std::move(x), layer.meta.Out, T, F, layer.meta.PoolT, layer.meta.PoolF);
    x = std::move(p.y);
    T = p.T;
    F = p.F;
    channels = layer.meta.Out;
  }
  return dense(model, x, channels, T, F);
}

std::vector<float> outputs(const Model& model, std::span<const float> h) {
  const size_t n = model.meta.Outputs.size();
  const size_t hidden = h.size();
  std::vector<float> p(n);
  for (size_t i = 0; i < n; i++) {
    float e = model.hb[i];
    for (size_t j = 0; j < hidden; j++) e = e + h[j] * model.hw[i * hidden + j];
    // The logistic alone is double precision; nothing clamps it.
    p[i] = static_cast<float>(1.0 / (std::exp(-static_cast<double>(e)) + 1.0));
  }
  return p;
}

base::Result<std::vector<float>> Model::Forward(std::span<const uint8_t> pixels,
                                                int64_t steps) const {
  auto h = forwardHidden(*this, pixels, steps);
  if (!h) return base::Fail(std::move(h.error()));
  return outputs(*this, *h);
}

}  // namespace nn
