/*
 * Computes convolution and max pooling directly from their index formulas, with PlainMax serving
 * both as the ReLU and as the pooling maximum. Float addition rounds at each step, so the loop
 * nesting and the place of the bias are part of the result: reordering them can change the last
 * bits.
 */
#include "tests/support/plain_layers.h"

#include <cmath>
#include <limits>
#include <utility>

namespace testing_support {

float PlainMax(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<float>::quiet_NaN();
  // The two zeros compare equal, so the sign bit decides: -0 with +0 gives +0 in either order, and
  // -0 comes back only when both are -0.
  if (a == 0 && b == 0) return std::signbit(a) ? b : a;
  return a > b ? a : b;
}

std::vector<float> PlainConv3x3(std::span<const float> x, int64_t channels, int64_t T, int64_t F,
                                const nn::ConvMeta& meta, std::span<const float> w,
                                std::span<const float> b) {
  std::vector<float> y(static_cast<size_t>(meta.Out * T * F));
  for (int64_t o = 0; o < meta.Out; o++) {
    for (int64_t t = 0; t < T; t++) {
      for (int64_t f = 0; f < F; f++) {
        float s = 0.0f;
        for (int64_t c = 0; c < channels; c++) {
          for (int64_t ky = 0; ky < 3; ky++) {
            for (int64_t kx = 0; kx < 3; kx++) {
              const int64_t tt = t + ky - 1, ff = f + kx - 1;
              // Skipping is not the same as adding zeros: an infinite weight times a padded 0
              // would make the sum not-a-number.
              if (tt < 0 || tt >= T || ff < 0 || ff >= F) continue;
              const float wt = w[static_cast<size_t>(((o * channels + c) * 3 + ky) * 3 + kx)];
              s = x[static_cast<size_t>((c * T + tt) * F + ff)] * wt + s;
            }
          }
        }
        s = s + b[static_cast<size_t>(o)];
        y[static_cast<size_t>((o * T + t) * F + f)] = PlainMax(s, 0.0f);
      }
    }
  }
  return y;
}

PlainPooled PlainMaxpool(std::vector<float> x, int64_t channels, int64_t T, int64_t F,
                         int64_t PoolT, int64_t PoolF) {
  if (PoolT == 1 && PoolF == 1) return {std::move(x), T, F};
  // Integer division drops the partial window: 63 bins pooled by 2 give 31, and bin 62 is never
  // read.
  PlainPooled p{{}, T / PoolT, F / PoolF};
  p.y.resize(static_cast<size_t>(channels * p.steps * p.bins));
  for (int64_t c = 0; c < channels; c++) {
    for (int64_t i = 0; i < p.steps; i++) {
      for (int64_t j = 0; j < p.bins; j++) {
        float m = -std::numeric_limits<float>::infinity();
        for (int64_t a = 0; a < PoolT; a++) {
          for (int64_t bb = 0; bb < PoolF; bb++) {
            m = PlainMax(m, x[static_cast<size_t>((c * T + i * PoolT + a) * F + j * PoolF + bb)]);
          }
        }
        p.y[static_cast<size_t>((c * p.steps + i) * p.bins + j)] = m;
      }
    }
  }
  return p;
}

}  // namespace testing_support
