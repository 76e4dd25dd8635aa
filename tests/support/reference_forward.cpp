/*
 * Runs a whole forward pass one value at a time: scaled pixels go through each convolution and
 * pooling, then each remaining time step through the dense units, whose maxima over time feed the
 * output probabilities. Intermediate activations are kept beside the result, so a mismatch can be
 * traced to its layer. SameFloat is the matching comparison.
 */
#include "tests/support/reference_forward.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <limits>

#include "tests/support/plain_layers.h"

namespace testing_support {
ReferenceResult ReferenceForward(const nn::Model& compiled, std::span<const uint8_t> pixels,
                                 int64_t steps) {
  const nn::Weights& model = compiled.weights();
  ReferenceResult r;
  std::vector<float> x;
  for (uint8_t px : pixels) x.push_back(static_cast<float>(px) / model.meta.Scale);
  int64_t C = 1, T = steps, F = model.meta.Bins;
  for (const nn::conv& layer : model.convs) {
    PlainPooled p = PlainMaxpool(PlainConv3x3(x, C, T, F, layer.meta, layer.w, layer.b),
                                 layer.meta.Out, T, F, layer.meta.PoolT, layer.meta.PoolF);
    x = std::move(p.y);
    C = layer.meta.Out;
    T = p.steps;
    F = p.bins;
    r.layers.push_back(x);
  }

  const int64_t hidden = model.meta.Hidden;
  const int64_t feat = C * F;
  r.hidden.assign(hidden, -std::numeric_limits<float>::infinity());
  for (int64_t t = 0; t < T; t++) {
    std::vector<float> v(feat);
    for (int64_t c = 0; c < C; c++) {
      // Gathers one time step across all channels, since x keeps each channel's steps together.
      for (int64_t f = 0; f < F; f++) v[c * F + f] = x[(c * T + t) * F + f];
    }
    std::vector<float>& at_t = r.dense.emplace_back(hidden);
    for (int64_t j = 0; j < hidden; j++) {
      // The dense sums start from the bias, whereas the convolution adds it last; the rounding
      // depends on this order.
      float e = model.db[j];
      for (int64_t k = 0; k < feat; k++) e = e + v[k] * model.dw[j * feat + k];
      at_t[j] = PlainMax(e, 0.0f);
      r.hidden[j] = PlainMax(r.hidden[j], at_t[j]);
    }
  }

  for (size_t i = 0; i < model.meta.Outputs.size(); i++) {
    float e = model.hb[i];
    for (int64_t j = 0; j < hidden; j++) e = e + r.hidden[j] * model.hw[i * hidden + j];
    // The sigmoid is worked out in double and rounded to float once, at the end.
    const double d = static_cast<double>(e);
    r.p.push_back(static_cast<float>(1.0 / (std::exp(-d) + 1.0)));
  }
  return r;
}

bool SameFloat(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  // Comparing bits tells -0 from +0, which == would treat as equal.
  uint32_t ua, ub;
  std::memcpy(&ua, &a, sizeof a);
  std::memcpy(&ub, &b, sizeof b);
  return ua == ub;
}

}  // namespace testing_support
