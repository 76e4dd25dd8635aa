// The kernels of kernels.h, written once over 8-lane vectors and included by
// one source file per instruction set, which chooses how many vectors each
// kernel keeps in registers. Everything here has internal linkage so that
// the copies built for different instruction sets never meet at link time;
// it includes no header but nn/vec8.h, so that nothing with external linkage
// is built for the includer's instruction set.
//
// Before including, define KERNEL_CONV_NP (positions per convolution block
// of the portable kernel) and, unless the includer has a dense kernel of
// its own, KERNEL_DENSE_NT (time steps per dense block) and KERNEL_DENSE_NQ
// (vectors of hidden units per dense block);
// KERNEL_CONV_ASM adds the written-out AVX2 convolution block.

#include "nn/vec8.h"

namespace nn {
namespace {

// max(y, 0): +0 for either zero, not a number stays so. The + 0 turns a -0
// (which keeps its sign through the select) into +0 and changes nothing else.
inline Vec8 relu(Vec8 y) {
  const Vec8 zero{};
  return ((y < zero) ? zero : y) + zero;
}

// The same for a sum that started from +0, which is never -0 (x + y is -0
// only when both are), nor is that sum plus any bias: max(y, 0) alone.
inline Vec8 reluSum(Vec8 y) {
  const Vec8 zero{};
  return (zero > y) ? zero : y;
}

// The larger of a and b, not a number if either is. Only for operands that
// are never -0 (ReLU outputs and maxima of them, -inf to start), where
// equal operands have equal bits.
inline Vec8 maxOf(Vec8 a, Vec8 b) { return (b > a || b != b) ? b : a; }
inline float maxOf(float a, float b) { return (b > a || b != b) ? b : a; }

// The convolution works on positions (an output row and bin) and blocks of
// 16 output channels, two vectors: for each position a broadcast input
// value times the two weight vectors of a tap, added to the position's two
// accumulators. Each accumulator lane is one output value, and its sum runs
// input channel, kernel row, kernel column from +0, one rounded multiply
// then one rounded add per product; the bias comes after the sum.

// q[i] points at the top-left tap of position i, channel 0.
template <int Positions>
inline void convPortable(const ConvJob& job, const float* const* q, const float* w,
                         Vec8 (&acc)[Positions][2]) {
  for (int i = 0; i < Positions; i++) acc[i][0] = acc[i][1] = Vec8{};
  const float* wt = w;
  for (int64_t c = 0; c < job.in_channels; c++) {
    for (int64_t ky = 0; ky < 3; ky++) {
      const int64_t row = c + ky * job.row_stride;
#pragma GCC unroll 3
      for (int64_t kx = 0; kx < 3; kx++, wt += 16) {
        const int64_t off = row + kx * job.channel_stride;
        const Vec8 w0 = load(wt), w1 = load(wt + 8);
        for (int i = 0; i < Positions; i++) {
          const Vec8 xv = splat(q[i][off]);
          acc[i][0] = acc[i][0] + xv * w0;
          acc[i][1] = acc[i][1] + xv * w1;
        }
      }
    }
  }
}

#ifdef KERNEL_CONV_ASM
// Six positions by 16 channels: twelve accumulators, the tap's two weight
// vectors (ymm12, ymm13) and one broadcast input (ymm14) in registers, the
// product in ymm15, so that each tap costs two vector loads and six
// broadcasts for twelve products. Written out because the compiler, given
// the loop above, hoists and spills. One pass of the loop is one input
// channel, its nine taps in order; the column offsets of the taps are
// immediates (%c[k] is a column's bytes), hence one copy per input channel
// stride. The inputs are not written while a kernel runs.

// One position's two products of a tap: the input at COL(%[Q] ROW) times
// each weight vector, added to its accumulators A0 and A1.
#define KERNEL_CONV_POSITION(Q, A0, A1, COL, ROW)         \
  "vbroadcastss " COL "(%[" Q "]" ROW "), %%ymm14\n\t" \
  "vmulps %%ymm14, %%ymm12, %%ymm15\n\t"                 \
  "vaddps %%ymm15, %[" A0 "], %[" A0 "]\n\t"             \
  "vmulps %%ymm14, %%ymm13, %%ymm15\n\t"                 \
  "vaddps %%ymm15, %[" A1 "], %[" A1 "]\n\t"

// Tap TAP (ky * 3 + kx) of the channel: its weight vectors at TAP x 64
// bytes, its input at column offset COL ("", %c[k] or %c[k]*2) of row ROW
// ("", + S or + 2 S bytes) from each position's top-left tap.
#define KERNEL_CONV_TAP(TAP, COL, ROW)                      \
  "vmovups " #TAP "*64(%[w]), %%ymm12\n\t"                 \
  "vmovups " #TAP "*64+32(%[w]), %%ymm13\n\t"              \
  KERNEL_CONV_POSITION("q0", "a00", "a01", COL, ROW)        \
  KERNEL_CONV_POSITION("q1", "a10", "a11", COL, ROW)        \
  KERNEL_CONV_POSITION("q2", "a20", "a21", COL, ROW)        \
  KERNEL_CONV_POSITION("q3", "a30", "a31", COL, ROW)        \
  KERNEL_CONV_POSITION("q4", "a40", "a41", COL, ROW)        \
  KERNEL_CONV_POSITION("q5", "a50", "a51", COL, ROW)

template <int ChannelStride>
inline void convAsm6(const ConvJob& job, const float* const* q, const float* w,
                     Vec8 (&acc)[6][2]) {
  Vec8 a00, a01, a10, a11, a20, a21, a30, a31, a40, a41, a50, a51;
  const float *q0 = q[0], *q1 = q[1], *q2 = q[2], *q3 = q[3], *q4 = q[4], *q5 = q[5];
  const float* wp = w;
  const float* wend = w + job.in_channels * 144;
  const int64_t sb = job.row_stride * static_cast<int64_t>(sizeof(float));
  asm("vxorps %[a00], %[a00], %[a00]\n\t"
      "vxorps %[a01], %[a01], %[a01]\n\t"
      "vxorps %[a10], %[a10], %[a10]\n\t"
      "vxorps %[a11], %[a11], %[a11]\n\t"
      "vxorps %[a20], %[a20], %[a20]\n\t"
      "vxorps %[a21], %[a21], %[a21]\n\t"
      "vxorps %[a30], %[a30], %[a30]\n\t"
      "vxorps %[a31], %[a31], %[a31]\n\t"
      "vxorps %[a40], %[a40], %[a40]\n\t"
      "vxorps %[a41], %[a41], %[a41]\n\t"
      "vxorps %[a50], %[a50], %[a50]\n\t"
      "vxorps %[a51], %[a51], %[a51]\n\t"
      "cmp %[we], %[w]\n\t"
      "je 2f\n\t"
      "1:\n\t"
      KERNEL_CONV_TAP(0, "", "")
      KERNEL_CONV_TAP(1, "%c[k]", "")
      KERNEL_CONV_TAP(2, "%c[k]*2", "")
      KERNEL_CONV_TAP(3, "", ",%[s],1")
      KERNEL_CONV_TAP(4, "%c[k]", ",%[s],1")
      KERNEL_CONV_TAP(5, "%c[k]*2", ",%[s],1")
      KERNEL_CONV_TAP(6, "", ",%[s],2")
      KERNEL_CONV_TAP(7, "%c[k]", ",%[s],2")
      KERNEL_CONV_TAP(8, "%c[k]*2", ",%[s],2")
      "add $4, %[q0]\n\t"
      "add $4, %[q1]\n\t"
      "add $4, %[q2]\n\t"
      "add $4, %[q3]\n\t"
      "add $4, %[q4]\n\t"
      "add $4, %[q5]\n\t"
      "add $576, %[w]\n\t"
      "cmp %[we], %[w]\n\t"
      "jne 1b\n\t"
      "2:\n\t"
      : [a00] "=&x"(a00), [a01] "=&x"(a01), [a10] "=&x"(a10), [a11] "=&x"(a11),
        [a20] "=&x"(a20), [a21] "=&x"(a21), [a30] "=&x"(a30), [a31] "=&x"(a31),
        [a40] "=&x"(a40), [a41] "=&x"(a41), [a50] "=&x"(a50), [a51] "=&x"(a51),
        [q0] "+r"(q0), [q1] "+r"(q1), [q2] "+r"(q2), [q3] "+r"(q3), [q4] "+r"(q4),
        [q5] "+r"(q5), [w] "+r"(wp)
      : [we] "r"(wend), [s] "r"(sb), [k] "i"(ChannelStride * 4)
      : "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory");
  acc[0][0] = a00, acc[0][1] = a01, acc[1][0] = a10, acc[1][1] = a11;
  acc[2][0] = a20, acc[2][1] = a21, acc[3][0] = a30, acc[3][1] = a31;
  acc[4][0] = a40, acc[4][1] = a41, acc[5][0] = a50, acc[5][1] = a51;
}

#undef KERNEL_CONV_TAP
#undef KERNEL_CONV_POSITION
#endif

// Every position of the band, Positions at a time counted row by row; a
// short last block repeats its last position, which only stores the same
// values twice. ChannelStride 0 is the portable block, any other the
// written-out one for that input channel stride.
template <int Positions, int ChannelStride>
void convRun(const ConvJob& job) {
  const int64_t count = job.rows * job.bins;
  if (count == 0) return;
  for (int64_t ob = 0; ob < job.out_blocks; ob++) {
    const float* w = job.weights + ob * job.in_channels * 144;
    const Vec8 b0 = load(job.biases + ob * 16), b1 = load(job.biases + ob * 16 + 8);
    float* y = job.output + ob * 16;
    int64_t r = 0, f = 0;  // of position p
    for (int64_t p = 0; p < count; p += Positions) {
      const float* q[Positions];
      int64_t at[Positions];
      int64_t rr = r, ff = f;
      for (int i = 0; i < Positions; i++) {
        at[i] = p + i < count ? p + i : count - 1;
        q[i] = job.input + (rr - 1) * job.row_stride + ff * job.channel_stride;
        if (p + i + 1 < count && ++ff == job.bins) {
          ff = 0;
          rr++;
        }
      }
      for (int i = 0; i < Positions; i++) {  // position p + Positions
        if (++f == job.bins) {
          f = 0;
          r++;
        }
      }
      Vec8 acc[Positions][2];
#ifdef KERNEL_CONV_ASM
      if constexpr (ChannelStride != 0) {
        convAsm6<ChannelStride>(job, q, w, acc);
      } else
#endif
      {
        convPortable<Positions>(job, q, w, acc);
      }
      for (int i = 0; i < Positions; i++) {
        store(y + at[i] * job.out_stride, reluSum(acc[i][0] + b0));
        store(y + at[i] * job.out_stride + 8, reluSum(acc[i][1] + b1));
      }
    }
  }
}

void convKernel(const ConvJob& job) {
#ifdef KERNEL_CONV_ASM
  switch (job.channel_stride) {
    case 1: return convRun<6, 1>(job);
    case 16: return convRun<6, 16>(job);
    case 32: return convRun<6, 32>(job);
    case 48: return convRun<6, 48>(job);
    case 64: return convRun<6, 64>(job);
    default: break;
  }
#endif
  convRun<KERNEL_CONV_NP, 0>(job);
}

// One output row: the maximum over each window of PoolT steps by PoolF
// bins, for every vector of channels. With NaN taken from either side and
// no -0 about, the order of a maximum is free. PoolT or PoolF 0: the job's.
template <int PoolT, int PoolF>
inline void poolRow(const PoolJob& job, const float* src, float* d) {
  const int64_t pt = PoolT ? PoolT : job.pool_t, pf = PoolF ? PoolF : job.pool_f;
  const int64_t nvec = job.channel_stride / 8;
  for (int64_t v = 0; v < nvec; v++) store(d + 8 * v, Vec8{});
  for (int64_t f2 = 0; f2 < job.pooled_bins; f2++) {
    const float* s0 = src + f2 * pf * job.channel_stride;
    float* cell = d + (1 + f2) * job.channel_stride;
    for (int64_t v = 0; v < nvec; v++) {
      Vec8 m = load(s0 + 8 * v);
      for (int64_t a = 0; a < pt; a++) {
        for (int64_t bb = a == 0 ? 1 : 0; bb < pf; bb++) {
          m = maxOf(m, load(s0 + (a * job.bins + bb) * job.channel_stride + 8 * v));
        }
      }
      store(cell + 8 * v, m);
    }
  }
  for (int64_t col = (job.pooled_bins + 1) * job.channel_stride; col < job.output_row_stride;
       col++) {
    d[col] = 0;
  }
}

template <int PoolT, int PoolF>
void poolRows(const PoolJob& job) {
  for (int64_t i = 0; i < job.rows / job.pool_t; i++) {
    poolRow<PoolT, PoolF>(job, job.input + i * job.pool_t * job.bins * job.channel_stride,
                    job.output + i * job.output_row_stride);
  }
}

void poolKernel(const PoolJob& job) {
  if (job.pool_t == 2 && job.pool_f == 2) return poolRows<2, 2>(job);
  if (job.pool_t == 1 && job.pool_f == 2) return poolRows<1, 2>(job);
  if (job.pool_t == 1 && job.pool_f == 1) return poolRows<1, 1>(job);
  poolRows<0, 0>(job);
}

#ifdef KERNEL_DENSE_NT
// Steps time steps by Vectors vectors of hidden units from `unit` on, each
// sum e = db(j) then the features k in order.
template <int Steps, int Vectors>
inline void denseBlock(const DenseJob& job, int64_t r0, int64_t unit) {
  Vec8 acc[Steps][Vectors];
  for (int t = 0; t < Steps; t++)
    for (int q = 0; q < Vectors; q++) acc[t][q] = load(job.biases + unit + 8 * q);
  // An index, not a pointer: with no features the weights may be null,
  // and null plus an offset is undefined even when nothing is read.
  int64_t wk = unit;
  for (int64_t c = 0; c < job.in_channels; c++) {
    const float* xr[Steps];
    for (int t = 0; t < Steps; t++) {
      xr[t] = job.input + (r0 + t) * job.row_stride + job.channel_stride + c;
    }
    for (int64_t f = 0; f < job.bins; f++, wk += job.padded_hidden) {
      Vec8 wv[Vectors];
      for (int q = 0; q < Vectors; q++) wv[q] = load(job.weights + wk + 8 * q);
      for (int t = 0; t < Steps; t++) {
        const Vec8 v = splat(xr[t][f * job.channel_stride]);
        for (int q = 0; q < Vectors; q++) acc[t][q] = acc[t][q] + v * wv[q];
      }
    }
  }
  for (int q = 0; q < Vectors; q++) {
    Vec8 h = load(job.maxima + unit + 8 * q);
    for (int t = 0; t < Steps; t++) h = maxOf(h, relu(acc[t][q]));
    store(job.maxima + unit + 8 * q, h);
  }
}

// Blocks of Steps steps stream the transposed weights once per block from
// the second-level cache, where they live.
void denseKernel(const DenseJob& job) {
  constexpr int Steps = KERNEL_DENSE_NT, Vectors = KERNEL_DENSE_NQ;
  static_assert(4 % Vectors == 0, "padded_hidden is a multiple of 32 units");
  for (int64_t unit = 0; unit < job.padded_hidden; unit += 8 * Vectors) {
    int64_t r = 0;
    for (; r + Steps <= job.rows; r += Steps) denseBlock<Steps, Vectors>(job, r, unit);
    for (; r < job.rows; r++) denseBlock<1, Vectors>(job, r, unit);
  }
}

#endif

void scaleKernel(const uint8_t* pixels, int64_t bins, float scale, float* row,
                 int64_t row_stride) {
  row[0] = 0;
  for (int64_t f = 0; f < bins; f++) row[1 + f] = static_cast<float>(pixels[f]) / scale;
  for (int64_t col = bins + 1; col < row_stride; col++) row[col] = 0;
}

}  // namespace
}  // namespace nn
