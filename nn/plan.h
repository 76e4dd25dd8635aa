// What the forward pass needs to know about a Model beyond its arrays: the
// shape of every layer's rows, the weights repacked for the kernels, and
// whether zero padding may stand in for skipped taps. Made once per Model.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "nn/model.h"

namespace nn {

// Output channels computed together by the convolution kernel: two vectors.
inline constexpr int64_t kConvBlock = 16;
// Hidden units computed together by the dense kernel.
inline constexpr int64_t kDenseBlock = 32;

// Rows hold their channels innermost: the value of channel c at column col
// sits at col * CS + c, with column 0 and column bins + 1 zero (the zero
// padding along frequency) and the bins in columns 1 .. bins. CS is 1 for
// the pixels and the output width rounded up to kConvBlock after a
// convolution, so that every vector of channels is whole and aligned.
inline int64_t rowStride(int64_t bins, int64_t cs) { return (bins + 2) * cs; }

// Memory aligned to a cache line, for rows and weights read by whole vectors.
template <class T>
struct aligned_allocator {
  using value_type = T;
  aligned_allocator() = default;
  template <class U>
  aligned_allocator(const aligned_allocator<U>&) {}
  T* allocate(size_t n) {
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{64}));
  }
  void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t{64}); }
  template <class U>
  bool operator==(const aligned_allocator<U>&) const { return true; }
};
template <class T>
using aligned_vector = std::vector<T, aligned_allocator<T>>;

struct layer_plan {
  int64_t C = 0, O = 0, PT = 1, PF = 1;
  int64_t F = 0;   // bins in
  int64_t F2 = 0;  // bins after pooling
  int64_t CS = 1;  // channel stride of the input rows
  int64_t S = 0;   // row stride of the input, in floats
  int64_t oblocks = 0;
  int64_t Y = 0;   // channel stride of the output: oblocks * kConvBlock
  // Per block of kConvBlock output channels: [c][ky * 3 + kx][o], zeros past O.
  aligned_vector<float> w;
  aligned_vector<float> b;  // oblocks * kConvBlock biases, zeros past O
};

struct plan {
  // Every convolution weight finite: a product with a zero pad is then a
  // signed zero and adding it changes no sum (sums start at +0 and so are
  // never -0). Otherwise the taps outside the input must be skipped.
  bool finite = true;
  std::vector<layer_plan> layers;
  int64_t C = 1, F = 0, CS = 1, S = 0;  // the rows entering the dense layer
  int64_t hidden = 0;
  int64_t hpad = 0;             // hidden rounded up to kDenseBlock
  aligned_vector<float> dwT;    // feat x hpad: k * hpad + j
  aligned_vector<float> db;     // hpad

  // Where the arrays it was made from lived, to notice a Model that was
  // given new arrays after its plan was made.
  struct source {
    const float* w;
    size_t wn;
    const float* b;
    ConvMeta meta;
  };
  std::vector<source> sources;
  const float* dw = nullptr;
  size_t dwn = 0;
  const float* dbp = nullptr;
  int64_t bins = 0;
};

std::unique_ptr<plan> makePlan(const Model& model);

// Whether `p` was made from the arrays that `model` holds now.
bool madeFrom(const plan& p, const Model& model);

}  // namespace nn
