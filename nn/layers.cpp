/*
 * Computes one convolution layer and one max pooling with plain loops over whole arrays, each into
 * its own result. A caller feeds the pooled array, with the step and bin counts returned beside
 * it, to the next convolution. The order of the additions fixes the rounding, and max from the
 * header settles NaN and signed zeros.
 */
#include "nn/layers.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

namespace nn {

std::vector<float> conv3x3(std::span<const float> x, int64_t channels, int64_t T, int64_t F,
                           const ConvMeta& meta, std::span<const float> w,
                           std::span<const float> b) {
  const int64_t plane = T * F;
  std::vector<float> y(static_cast<size_t>(meta.Out * plane), 0.0f);
  for (int64_t o = 0; o < meta.Out; o++) {
    float* yo = y.data() + o * plane;
    for (int64_t c = 0; c < channels; c++) {
      const float* xc = x.data() + c * plane;
      for (int64_t ky = 0; ky < 3; ky++) {
        // Output steps whose tap row t + ky - 1 lies inside the input.
        const int64_t t0 = std::max<int64_t>(0, 1 - ky);
        // With T = 5, kernel row 0 serves steps 1 to 4, row 1 all five and row 2 steps 0 to 3.
        const int64_t t1 = std::min<int64_t>(T, T + 1 - ky);
        for (int64_t kx = 0; kx < 3; kx++) {
          const int64_t f0 = std::max<int64_t>(0, 1 - kx);
          const int64_t f1 = std::min<int64_t>(F, F + 1 - kx);
          // Nine taps per input channel, channels within an output: with 2 channels, o = 1, c = 0,
          // ky = 1, kx = 2 reads w[23].
          const float wt = w[static_cast<size_t>(((o * channels + c) * 3 + ky) * 3 + kx)];
          for (int64_t t = t0; t < t1; t++) {
            const float* xr = xc + (t + ky - 1) * F;
            float* yr = yo + t * F;
            // Separate multiply and add (no contraction): vectorises as is.
            for (int64_t f = f0; f < f1; f++) yr[f] = xr[f + kx - 1] * wt + yr[f];
          }
        }
      }
    }
    const float bias = b[static_cast<size_t>(o)];
    // A NaN sum stays NaN and a -0 becomes +0.
    for (int64_t i = 0; i < plane; i++) yo[i] = max(yo[i] + bias, 0.0f);
  }
  return y;
}

Pooled maxpool(std::vector<float> x, int64_t channels, int64_t T, int64_t F, int64_t PoolT,
               int64_t PoolF) {
  if (PoolT == 1 && PoolF == 1) return {std::move(x), T, F};
  const int64_t T2 = T / PoolT;
  const int64_t F2 = F / PoolF;
  std::vector<float> y(static_cast<size_t>(channels * T2 * F2));
  float* out = y.data();
  for (int64_t c = 0; c < channels; c++) {
    for (int64_t i = 0; i < T2; i++) {
      for (int64_t j = 0; j < F2; j++) {
        float m = -std::numeric_limits<float>::infinity();
        for (int64_t a = 0; a < PoolT; a++) {
          // Rows are found with the unpooled T and F, so the dropped steps and bins are stepped
          // over.
          const float* row = x.data() + (c * T + i * PoolT + a) * F + j * PoolF;
          for (int64_t bb = 0; bb < PoolF; bb++) m = max(m, row[bb]);
        }
        *out++ = m;
      }
    }
  }
  return {std::move(y), T2, F2};
}

}  // namespace nn
