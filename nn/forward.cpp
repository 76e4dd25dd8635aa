/*
 * Model::Forward goes through ForwardHidden, which runs CheckSize and then StreamHidden, and hands
 * the maxima to OutputLayer, which applies Logistic to each Logit. A refusal returns before a
 * pixel is read.
 */
#include "nn/forward.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "nn/stream.h"

namespace nn {

base::Status CheckSize(const Model& model, size_t pixel_count, int64_t steps) {
  const int64_t bins = model.meta().Bins;
  int64_t want = 0;
  // An overflowing or negative product matches no pixel count.
  const bool fits = !__builtin_mul_overflow(steps, bins, &want) && want >= 0;
  // The cast is reached only when want is not negative, so it keeps the value. With 0 bins want is
  // 0, and only an empty span passes.
  if (!fits || static_cast<uint64_t>(want) != pixel_count || steps < model.MinSteps()) {
    return base::Fail("forward: " + std::to_string(pixel_count) + " pixels for " +
                      std::to_string(steps) + " steps \u00d7 " + std::to_string(bins) +
                      " bins (min " + std::to_string(model.MinSteps()) + " steps)");
  }
  return {};
}

base::Result<std::vector<float>> ForwardHidden(const Model& model,
                                               std::span<const uint8_t> pixels, int64_t steps) {
  if (auto ok = CheckSize(model, pixels.size(), steps); !ok) return base::Fail(ok.error());
  return StreamHidden(model, pixels, steps);
}

float Logit(const Model& model, std::span<const float> h, size_t i) {
  const size_t hidden = h.size();
  const Weights& w = model.weights();
  // Float addition depends on order, so starting from the bias and adding by unit fixes the last
  // bits. The length of h is also the row stride in hw.
  float e = w.hb[i];
  for (size_t j = 0; j < hidden; j++) e = e + h[j] * w.hw[i * hidden + j];
  return e;
}

float Logistic(float e) {
  // In single precision exp would overflow from about 88.7, and e = -90 would give 0 instead of
  // about 8e-40.
  return static_cast<float>(1.0 / (std::exp(-static_cast<double>(e)) + 1.0));
}

std::vector<float> OutputLayer(const Model& model, std::span<const float> h) {
  std::vector<float> p(model.meta().Outputs.size());
  for (size_t i = 0; i < p.size(); i++) p[i] = Logistic(Logit(model, h, i));
  return p;
}

base::Result<std::vector<float>> Model::Forward(std::span<const uint8_t> pixels,
                                                int64_t steps) const {
  auto h = ForwardHidden(*this, pixels, steps);
  if (!h) return base::Fail(std::move(h.error()));
  return OutputLayer(*this, *h);
}

}  // namespace nn
