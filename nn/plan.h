// What the forward pass needs beyond the weights themselves: the shape of
// every layer's rows, the weights repacked for the kernels, whether zero
// padding may stand in for skipped taps, and how many rows the stream keeps
// at each layer. Made once, by Compile, and then only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "nn/model.h"

namespace nn {

// Output channels computed together by the convolution kernel: two vectors.
inline constexpr int64_t kConvBlock = 16;
// Hidden units computed together by the dense kernel.
inline constexpr int64_t kDenseBlock = 32;

// Rows hold their channels innermost: the value of channel c at column col
// sits at col * channel_stride + c, with column 0 and column bins + 1 zero
// (the zero padding along frequency) and the bins in columns 1 .. bins. The
// channel stride is 1 for the pixels and the output width rounded up to
// kConvBlock after a convolution, so that every vector of channels is whole
// and aligned.
inline int64_t RowStride(int64_t bins, int64_t channel_stride) {
  return (bins + 2) * channel_stride;
}

// Memory aligned to a cache line, for rows and weights read by whole vectors.
template <class T>
struct AlignedAllocator {
  using value_type = T;
  AlignedAllocator() = default;
  template <class U>
  AlignedAllocator(const AlignedAllocator<U>&) {}
  T* allocate(size_t n) {
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64}));
  }
  void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t{64}); }
  template <class U>
  bool operator==(const AlignedAllocator<U>&) const { return true; }
};
template <class T>
using AlignedVector = std::vector<T, AlignedAllocator<T>>;

// How many rows of which stride the stream keeps at one layer's input.
struct StageLayout {
  int64_t band = 0;      // output rows computed together, a multiple of PoolT
  int64_t capacity = 0;  // input rows held: a band's, its halo and what arrives
  int64_t stride = 0;    // floats per input row
};

// The stream's rows for a whole network, worked out from its shape alone.
// Sizes stop at INT64_MAX instead of overflowing: Compile lays out shapes
// that it goes on to refuse.
struct StreamLayout {
  std::vector<StageLayout> stages;  // one per convolution
  int64_t chunk = 0;                // pixel rows scaled at once
  int64_t dense_rows = 0;           // rows that reach the dense layer at once
  int64_t dense_stride = 0;         // floats per row there
  int64_t band_floats = 0;          // the largest band of convolution output
  int64_t padded_hidden = 0;        // Hidden rounded up to kDenseBlock
};

StreamLayout LayOutStream(int64_t bins, std::span<const ConvMeta> convs, int64_t hidden);

struct LayerPlan {
  int64_t in_channels = 0;
  int64_t out_channels = 0;
  int64_t pool_t = 1;
  int64_t pool_f = 1;
  int64_t bins = 0;            // bins in
  int64_t pooled_bins = 0;     // bins after pooling
  int64_t channel_stride = 1;  // of the input rows
  int64_t row_stride = 0;      // of the input rows, in floats
  int64_t out_blocks = 0;      // blocks of kConvBlock output channels
  int64_t out_stride = 0;      // channel stride of the output: out_blocks * kConvBlock
  // Per block of kConvBlock output channels: [c][ky * 3 + kx][o], zeros past
  // out_channels.
  AlignedVector<float> weights;
  AlignedVector<float> biases;  // out_blocks * kConvBlock, zeros past out_channels
};

struct Plan {
  // Every convolution weight finite: a product with a zero pad is then a
  // signed zero and adding it changes no sum (sums start at +0 and so are
  // never -0). Otherwise the taps outside the input must be skipped.
  bool all_finite = true;
  // Every dense weight finite: a zero feature's products are then signed
  // zeros, which the dense kernel may leave out (DenseJob::skip_zeros).
  bool dense_finite = true;
  std::vector<LayerPlan> layers;
  // The rows entering the dense layer.
  int64_t dense_channels = 1;
  int64_t dense_bins = 0;
  int64_t dense_channel_stride = 1;
  int64_t dense_row_stride = 0;
  int64_t hidden = 0;
  int64_t padded_hidden = 0;          // hidden rounded up to kDenseBlock
  AlignedVector<float> dense_weights;  // feat x padded_hidden: k * padded_hidden + j
  AlignedVector<float> dense_biases;   // padded_hidden
  StreamLayout stream;
};

// For weights that Compile has checked.
Plan MakePlan(const Weights& weights, StreamLayout stream);

}  // namespace nn
