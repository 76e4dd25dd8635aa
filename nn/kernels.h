// The inner loops of the forward pass, compiled once for AVX2 and once for
// the baseline instruction set, and picked at run time. Every kernel keeps
// each output value's own order of operations, so both sets give the same
// bits; they differ only in how many values they compute at once.
//
// Rows are laid out as in plan.h: channels innermost, column 0 zero, the
// bins from column 1 on, and zeros to the row stride.
#pragma once

#include <cstdint>

namespace nn {

// One band of convolution output rows, zero padding standing in for the
// taps outside the input (only for finite weights), then bias and ReLU.
struct ConvJob {
  const float* input;      // column 0 of the input row of the band's first output row
  int64_t row_stride;      // of the input; the rows above and below are readable
  int64_t channel_stride;  // of the input: channel c of column col at col * channel_stride + c
  int64_t in_channels;
  int64_t bins;
  int64_t rows;            // output rows
  const float* weights;    // LayerPlan::weights
  const float* biases;     // LayerPlan::biases
  int64_t out_blocks;
  float* output;           // channel o of row r, bin f at output + (r * bins + f) * out_stride + o
  int64_t out_stride;      // out_blocks * 16
};

// Max pooling of a band of convolution output into rows of the next layer,
// writing each row whole, padding included. Every channel up to the stride
// is carried along; those past the layer's width are never read.
struct PoolJob {
  const float* input;       // as ConvJob::output
  int64_t channel_stride;   // of the input and of the rows written
  int64_t bins;             // of the input
  int64_t rows;             // of the input, a multiple of pool_t
  int64_t pool_t, pool_f;
  int64_t pooled_bins;
  float* output;            // column 0 of the first output row
  int64_t output_row_stride;
};

// The dense layer on rows of features, folded into the hidden maxima.
struct DenseJob {
  const float* input;      // column 0 of row 0
  int64_t row_stride;
  int64_t channel_stride;
  int64_t in_channels, bins;  // feature k = c * bins + f sits at (f + 1) * channel_stride + c
  int64_t rows;
  const float* weights;    // Plan::dense_weights
  const float* biases;     // Plan::dense_biases
  int64_t padded_hidden;
  float* maxima;           // padded_hidden running maxima
};

struct KernelSet {
  const char* name;
  void (*conv)(const ConvJob&);
  void (*pool)(const PoolJob&);
  void (*dense)(const DenseJob&);
  // One row of pixels divided by the scale, written whole with its padding.
  void (*scale)(const uint8_t* pixels, int64_t bins, float scale, float* row, int64_t row_stride);
};

const KernelSet& BaselineKernels();
#if defined(__x86_64__)
const KernelSet& Avx2Kernels();
#endif

// The set in use: AVX2 where the processor has it, unless forced off.
const KernelSet& ActiveKernels();

// For tests and benchmarks: true runs the baseline set even where AVX2 is
// available. Not for use while another thread runs Forward.
void ForceBaseline(bool on);

}  // namespace nn
