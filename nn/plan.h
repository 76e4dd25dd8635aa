// What the forward pass needs to know about a Model beyond its arrays: the
// shape of every layer's rows, the weights repacked for the kernels, and
// whether zero padding may stand in for skipped taps. Made once per Model.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nn/model.h"

namespace nn {

// Output channels computed together by the convolution kernel.
inline constexpr int64_t kConvBlock = 4;
// Hidden units computed together by the dense kernel.
inline constexpr int64_t kDenseBlock = 32;

// Rows of one channel are stored with the bins from column 1 on, column 0
// and every column past the last bin zero: the zero padding along frequency.
inline int64_t vectorsFor(int64_t bins) { return (bins + 7) / 8; }
inline int64_t strideFor(int64_t bins) { return 8 * vectorsFor(bins) + 8; }

struct layer_plan {
  int64_t C = 0, O = 0, PT = 1, PF = 1;
  int64_t F = 0;   // bins in
  int64_t F2 = 0;  // bins after pooling
  int64_t nv = 0;  // 8-bin vectors per row
  int64_t S = 0;   // row stride of the input, in floats
  int64_t oblocks = 0;
  // Per block of kConvBlock output channels: [c][ky * 3 + kx][o], zeros past O.
  std::vector<float> w;
  std::vector<float> b;  // oblocks * kConvBlock biases, zeros past O
};

struct plan {
  // Every convolution weight finite: a product with a zero pad is then a
  // signed zero and adding it changes no sum (sums start at +0 and so are
  // never -0). Otherwise the taps outside the input must be skipped.
  bool finite = true;
  std::vector<layer_plan> layers;
  int64_t C = 1, F = 0, S = 0;  // the rows entering the dense layer
  int64_t hidden = 0;
  int64_t hpad = 0;             // hidden rounded up to kDenseBlock
  std::vector<float> dwT;       // feat x hpad: k * hpad + j
  std::vector<float> db;        // hpad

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
