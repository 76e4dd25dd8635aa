// The kernels of backward_kernels.h over 8-lane vectors, included by one
// source file per instruction set. Everything here has internal linkage and
// it includes no header but nn/vec8.h, so that nothing with external linkage
// is built for the includer's instruction set.
//
// The taps that fall on the zero border add a signed zero to sums that
// started from +0 (and so are never -0), which changes none of them; the
// weights must be finite.

#include "nn/vec8.h"

namespace train {
namespace {

using nn::load;
using nn::splat;
using nn::store;
using nn::Vec8;

void weightSums(const float* x, int64_t in_stride, int64_t in_channels, const float* dz,
                int64_t out_stride, int64_t steps, int64_t bins, float* sums) {
  const int64_t xrow = (bins + 2) * in_stride, drow = (bins + 2) * out_stride;
  for (int64_t i = 0; i < in_channels * 9 * out_stride; i++) sums[i] = 0;
  for (int64_t ob = 0; ob < out_stride; ob += 8) {
    for (int64_t c = 0; c < in_channels; c++) {
      for (int64_t f = 0; f < bins; f++) {
        Vec8 acc[9] = {};
        const float* xp = x + f * in_stride + c;  // tap (0, 0) of output (0, f)
        const float* dp = dz + drow + (f + 1) * out_stride + ob;
        for (int64_t t = 0; t < steps; t++, xp += xrow, dp += drow) {
          const Vec8 d = load(dp);
#pragma GCC unroll 3
          for (int64_t ky = 0; ky < 3; ky++) {
#pragma GCC unroll 3
            for (int64_t kx = 0; kx < 3; kx++) {
              acc[ky * 3 + kx] = acc[ky * 3 + kx] + splat(xp[ky * xrow + kx * in_stride]) * d;
            }
          }
        }
        float* s = sums + c * 9 * out_stride + ob;
        for (int tap = 0; tap < 9; tap++) store(s + tap * out_stride, load(s + tap * out_stride) + acc[tap]);
      }
    }
  }
}

// Bins f .. f + P - 1 of step t, the vector of input channels from cb.
template <int P>
inline void inputGradientBlock(const float* w, int64_t in_stride, const float* dz, int64_t out_stride,
                               int64_t out_channels, int64_t bins, int64_t t, int64_t f, int64_t cb,
                               float* dx) {
  const int64_t drow = (bins + 2) * out_stride;
  Vec8 acc[P] = {};
  // Tap (ky, kx) of input (t, f) is output (t - ky + 1, f - kx + 1).
  const float* base = dz + (t + 2) * drow + (f + 2) * out_stride;
  for (int64_t o = 0; o < out_channels; o++) {
    const float* wo = w + o * 9 * in_stride + cb;
#pragma GCC unroll 3
    for (int64_t ky = 0; ky < 3; ky++) {
#pragma GCC unroll 3
      for (int64_t kx = 0; kx < 3; kx++) {
        const Vec8 wv = load(wo + (ky * 3 + kx) * in_stride);
        const float* d = base - ky * drow - kx * out_stride + o;
        for (int p = 0; p < P; p++) acc[p] = acc[p] + wv * splat(d[p * out_stride]);
      }
    }
  }
  float* out = dx + ((t + 1) * (bins + 2) + f + 1) * in_stride + cb;
  for (int p = 0; p < P; p++) store(out + p * in_stride, acc[p]);
}

void inputGradient(const float* w, int64_t in_stride, const float* dz, int64_t out_stride,
                   int64_t out_channels, int64_t steps, int64_t bins, float* dx) {
  for (int64_t t = 0; t < steps; t++) {
    for (int64_t cb = 0; cb < in_stride; cb += 8) {
      int64_t f = 0;
      for (; f + 8 <= bins; f += 8) {
        inputGradientBlock<8>(w, in_stride, dz, out_stride, out_channels, bins, t, f, cb, dx);
      }
      for (; f < bins; f++) {
        inputGradientBlock<1>(w, in_stride, dz, out_stride, out_channels, bins, t, f, cb, dx);
      }
    }
  }
}

}  // namespace
}  // namespace train
