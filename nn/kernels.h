// The inner loops of the forward pass, compiled once for AVX-512, once for
// AVX2 and once for the baseline instruction set, and picked at run time.
// Every kernel keeps each output value's own order of operations, so all
// sets give the same bits; they differ only in how many values they compute
// at once and in which zero terms they leave out (which changes no bit,
// see skip_zeros).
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
  // An input channel that is zero (+0 or -0, never a NaN) at every tap of
  // a block of positions may be left out: its products are signed zeros
  // while every weight is finite, and adding a signed zero to a sum that
  // started at +0 changes no bit in round-to-nearest (such a sum is never
  // -0). Only set when both hold (stream.cpp).
  bool skip_zeros = false;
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
  // A feature that is zero at every step of a block may be left out: with
  // finite weights its products are signed zeros, and adding them changes
  // a sum at most from -0 to +0 (a sum from a -0 bias), which the ReLU
  // after it turns into +0 either way. Only with every dense weight finite
  // and round-to-nearest (stream.cpp).
  bool skip_zeros = false;
};

struct KernelSet {
  const char* name;
  bool avx2;  // needs AVX2 at least: the trainer's backward kernels follow it
  void (*conv)(const ConvJob&);
  void (*pool)(const PoolJob&);
  void (*dense)(const DenseJob&);
  // One row of pixels divided by the scale, written whole with its padding.
  void (*scale)(const uint8_t* pixels, int64_t bins, float scale, float* row, int64_t row_stride);
};

const KernelSet& BaselineKernels();
#if defined(__x86_64__)
const KernelSet& Avx2Kernels();
const KernelSet& Avx512Kernels();
#endif

// The set named "baseline", "avx2" or "avx512" when this processor and its
// operating system can run it, else null.
const KernelSet* UsableKernels(const char* name);

// The set in use: the widest one this machine can run, unless forced.
const KernelSet& ActiveKernels();

// For tests and benchmarks, which run every set the machine has: the set
// to use from now on, or null for the widest. Every set gives the same
// bits, so this changes only the speed. Not for use while another thread
// runs Forward.
void ForceKernels(const KernelSet* set);
// ForceKernels(&BaselineKernels()) for true, ForceKernels(nullptr) for false.
void ForceBaseline(bool on);

}  // namespace nn
