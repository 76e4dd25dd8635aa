// The inner loops of the forward pass, compiled once for AVX2 and once for
// the baseline instruction set, and picked at run time. Every kernel keeps
// each output value's own order of operations, so both sets give the same
// bits; they differ only in how many values they compute at once.
//
// Rows are laid out as in plan.h: a channel's row holds column 0 zero, the
// bins from column 1 on, and zeros to the row stride.
#pragma once

#include <cstdint>

namespace nn {

// One band of convolution output rows, zero padding standing in for the
// taps outside the input (only for finite weights), then bias and ReLU.
struct conv_job {
  const float* x;  // channel 0, input row of the band's first output row, column 0
  int64_t plane;   // floats from one input channel to the next
  int64_t S;       // input row stride; the rows above and below are readable
  int64_t C;       // input channels
  int64_t rows;    // output rows
  int64_t nv;      // 8-bin vectors per row
  const float* w;  // layer_plan::w
  const float* b;  // layer_plan::b
  int64_t oblocks;
  float* y;        // output channel o, row r, bin f at y + o * yplane + r * nv * 8 + f
  int64_t yplane;
};

// Max pooling of a band of convolution output into rows of the next layer,
// writing each row whole, padding included.
struct pool_job {
  const float* y;  // as conv_job::y
  int64_t yplane;
  int64_t ys;      // row stride of y
  int64_t channels;
  int64_t rows;    // rows of y, a multiple of PT
  int64_t PT, PF;
  int64_t F2;      // bins out
  float* dst;      // channel 0, first output row, column 0
  int64_t dplane;
  int64_t dS;      // output row stride
  float* tmp;      // ys + 16 floats of scratch
};

// The dense layer on rows of features, folded into the hidden maxima.
struct dense_job {
  const float* x;  // channel 0, row 0, column 0
  int64_t plane;
  int64_t S;
  int64_t C, F;    // feature k = c * F + f sits at column f + 1 of channel c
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
