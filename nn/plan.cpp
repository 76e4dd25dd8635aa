/*
 * Sizes the streaming buffers from the network's shape, then copies the weights into the block
 * order that the kernels read. LayOutStream uses the shape alone and saturating arithmetic, so it
 * can run on sizes too large to allocate. MakePlan allocates and indexes with plain arithmetic, so
 * it needs checked weights and a layout made from the same shape, which it keeps in the Plan.
 */
#include "nn/plan.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nn {
namespace {

constexpr int64_t kBandPositions = 96;

// Sizes that stop at INT64_MAX instead of overflowing.
int64_t add(int64_t a, int64_t b) {
  int64_t r;
  return __builtin_add_overflow(a, b, &r) ? INT64_MAX : r;
}
int64_t mul(int64_t a, int64_t b) {
  int64_t r;
  return __builtin_mul_overflow(a, b, &r) ? INT64_MAX : r;
}
// Dividing first avoids the overflow that n + block - 1 could cause: 17 in blocks of 16 gives 2 *
// 16 = 32, and 0 stays 0.
int64_t roundUp(int64_t n, int64_t block) { return mul(n / block + (n % block != 0), block); }

// About a hundred positions per band: enough to amortise the calls, few
// enough to keep the band's input in the first-level cache; a multiple of
// six, the convolution kernel's block, where one is near.
int64_t bandRows(int64_t pool_t, int64_t bins) {
  const int64_t per = mul(pool_t, std::max<int64_t>(1, bins));
  // Rounded up, then up to five larger factors are tried. With pool_t 2 and 40 bins, per is 80 and
  // k is 2; 160 is no multiple of 6 but 3 * 80 = 240 is, so the band is 3 * 2 = 6 rows.
  const int64_t k = std::max<int64_t>(1, kBandPositions / per + (kBandPositions % per != 0));
  for (int64_t kk = k; kk < k + 6; kk++) {
    if (mul(kk, per) % 6 == 0) return mul(kk, pool_t);
  }
  // Six consecutive factors include a multiple of 6, so this is reached only when products
  // saturate.
  return mul(k, pool_t);
}

bool allFinite(const std::vector<float>& v) {
  bool ok = true;
  for (float x : v) ok &= std::isfinite(x);
  return ok;
}

LayerPlan planLayer(const conv& layer, int64_t bins, int64_t channel_stride) {
  LayerPlan lp;
  lp.in_channels = layer.meta.In;
  lp.out_channels = layer.meta.Out;
  lp.pool_t = layer.meta.PoolT;
  lp.pool_f = layer.meta.PoolF;
  lp.bins = bins;
  lp.pooled_bins = bins / lp.pool_f;
  lp.channel_stride = channel_stride;
  lp.row_stride = RowStride(bins, channel_stride);
  lp.out_blocks = (lp.out_channels + kConvBlock - 1) / kConvBlock;
  lp.out_stride = lp.out_blocks * kConvBlock;
  lp.weights.assign(static_cast<size_t>(lp.out_blocks * lp.in_channels * 9 * kConvBlock), 0.0f);
  lp.biases.assign(static_cast<size_t>(lp.out_stride), 0.0f);
  for (int64_t o = 0; o < lp.out_channels; o++) {
    const int64_t block = o / kConvBlock, lane = o % kConvBlock;
    for (int64_t c = 0; c < lp.in_channels; c++) {
      for (int64_t tap = 0; tap < 9; tap++) {
        // The output channel moves from outermost to innermost. With 2 input channels, o 17, c 1
        // and tap 4 land in block 1, lane 1, at ((1 * 2 + 1) * 9 + 4) * 16 + 1 = 497, read from
        // (17 * 2 + 1) * 9 + 4 = 319.
        const int64_t at = ((block * lp.in_channels + c) * 9 + tap) * kConvBlock + lane;
        lp.weights[static_cast<size_t>(at)] =
            layer.w[static_cast<size_t>((o * lp.in_channels + c) * 9 + tap)];
      }
    }
    lp.biases[static_cast<size_t>(o)] = layer.b[static_cast<size_t>(o)];
  }
  return lp;
}

}  // namespace

StreamLayout LayOutStream(int64_t bins, std::span<const ConvMeta> convs, int64_t hidden) {
  StreamLayout out;
  int64_t f = std::max<int64_t>(0, bins), channel_stride = 1;
  // Rows that arrive at once at each layer: a chunk of pixel rows at the
  // first, one pooled band after that.
  out.chunk = convs.empty() ? 16 : bandRows(convs[0].PoolT, f);
  int64_t arrive = out.chunk;
  for (const ConvMeta& c : convs) {
    StageLayout st;
    st.band = bandRows(c.PoolT, f);
    st.capacity = add(add(st.band, arrive), add(c.PoolT, 4));
    st.stride = mul(add(f, 2), channel_stride);
    const int64_t out_stride = roundUp(std::max<int64_t>(0, c.Out), kConvBlock);
    out.band_floats = std::max(out.band_floats, mul(mul(st.band, f), out_stride));
    out.stages.push_back(st);
    // A band holds whole pooling windows, so a 6-row band with PoolT 2 hands 3 rows to the next
    // layer, whose capacity must allow for them.
    arrive = st.band / c.PoolT;
    f /= c.PoolF;
    channel_stride = out_stride;
  }
  out.dense_rows = arrive;
  out.dense_stride = mul(add(f, 2), channel_stride);
  out.padded_hidden = roundUp(std::max<int64_t>(0, hidden), kDenseBlock);
  return out;
}

Plan MakePlan(const Weights& weights, StreamLayout stream) {
  Plan p;
  int64_t bins = weights.meta.Bins;
  int64_t channels = 1, channel_stride = 1;
  for (const conv& layer : weights.convs) {
    // One non-finite weight in any layer turns the flag off for the whole network. Biases don't
    // count: they are never multiplied by padding.
    p.all_finite &= allFinite(layer.w);
    p.layers.push_back(planLayer(layer, bins, channel_stride));
    channel_stride = p.layers.back().out_stride;
    bins = p.layers.back().pooled_bins;
    channels = layer.meta.Out;
  }
  p.dense_channels = channels;
  p.dense_bins = bins;
  p.dense_channel_stride = channel_stride;
  p.dense_row_stride = RowStride(bins, channel_stride);
  p.hidden = weights.meta.Hidden;
  p.padded_hidden = stream.padded_hidden;
  p.dense_finite = allFinite(weights.dw);
  const int64_t feat = weights.feat;
  p.dense_weights.assign(static_cast<size_t>(feat * p.padded_hidden), 0.0f);
  for (int64_t j = 0; j < p.hidden; j++) {
    for (int64_t k = 0; k < feat; k++) {
      // Transposed, so that one feature's weights for all hidden units lie together; the units
      // past hidden keep their zeros.
      p.dense_weights[static_cast<size_t>(k * p.padded_hidden + j)] =
          weights.dw[static_cast<size_t>(j * feat + k)];
    }
  }
  p.dense_biases.assign(static_cast<size_t>(p.padded_hidden), 0.0f);
  for (int64_t j = 0; j < p.hidden; j++) {
    p.dense_biases[static_cast<size_t>(j)] = weights.db[static_cast<size_t>(j)];
  }
  p.stream = std::move(stream);
  return p;
}

}  // namespace nn
