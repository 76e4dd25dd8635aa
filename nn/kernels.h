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
struct conv_job {
  const float* x;  // column 0 of the input row of the band's first output row
  int64_t S;       // input row stride; the rows above and below are readable
  int64_t CS;      // input channel stride: channel c of column col at col * CS + c
  int64_t C;       // input channels
  int64_t F;       // bins
  int64_t rows;    // output rows
  const float* w;  // layer_plan::w
  const float* b;  // layer_plan::b
  int64_t oblocks;
  float* y;        // output channel o of row r, bin f at y + (r * F + f) * Y + o
  int64_t Y;       // oblocks * 16
};

// Max pooling of a band of convolution output into rows of the next layer,
// writing each row whole, padding included. Every channel up to Y is
// carried along; those past the layer's width are never read.
struct pool_job {
  const float* y;  // as conv_job::y
  int64_t Y;       // channel stride of y and of the rows written
  int64_t F;       // bins of y
  int64_t rows;    // rows of y, a multiple of PT
  int64_t PT, PF;
  int64_t F2;      // bins out
  float* dst;      // column 0 of the first output row
  int64_t dS;      // output row stride
};

// The dense layer on rows of features, folded into the hidden maxima.
struct dense_job {
  const float* x;  // column 0 of row 0
  int64_t S;
  int64_t CS;
  int64_t C, F;    // feature k = c * F + f sits at (f + 1) * CS + c
  int64_t rows;
  const float* wT;  // plan::dwT
  const float* db;  // plan::db
  int64_t hpad;
  float* h;         // hpad running maxima
};

struct kernel_set {
  const char* name;
  void (*conv)(const conv_job&);
  void (*pool)(const pool_job&);
  void (*dense)(const dense_job&);
  // One row of pixels divided by the scale, written whole with its padding.
  void (*scale)(const uint8_t* px, int64_t F, float scale, float* row, int64_t S);
};

const kernel_set& baselineKernels();
#if defined(__x86_64__)
const kernel_set& avx2Kernels();
#endif

// The set in use: AVX2 where the processor has it, unless forced off.
const kernel_set& activeKernels();

// For tests and benchmarks: true runs the baseline set even where AVX2 is
// available. Not for use while another thread runs Forward.
void ForceBaseline(bool on);

}  // namespace nn
