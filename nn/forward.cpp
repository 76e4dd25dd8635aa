#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "nn/layers.h"
#include "nn/model.h"
#include "nn/stream.h"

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

base::Result<std::vector<float>> forwardHidden(const Model& model,
                                               std::span<const uint8_t> pixels, int64_t steps) {
  if (auto ok = checkSize(model, pixels.size(), steps); !ok) return base::Fail(ok.error());
  return streamHidden(model, pixels, steps);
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
