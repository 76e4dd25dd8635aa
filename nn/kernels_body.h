// The kernels of kernels.h, written once over 8-lane vectors and included by
// one source file per instruction set, which chooses how many vectors each
// kernel keeps in registers. Everything here has internal linkage so that
// the copies built for different instruction sets never meet at link time;
// it includes no header, so that nothing with external linkage is built for
// the includer's instruction set.
//
// Before including, define KERNEL_CONV_NP (positions per convolution block
// of the portable kernel) and KERNEL_DENSE_NT (time steps per dense block);
// KERNEL_DENSE_NQ (vectors of hidden units per dense block);
// KERNEL_CONV_ASM adds the written-out AVX2 convolution block.

// The vectors never cross into code built for another instruction set.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace nn {
namespace {

typedef float v8 __attribute__((vector_size(32)));
typedef float v8u __attribute__((vector_size(32), aligned(4)));
typedef int v8i __attribute__((vector_size(32)));

inline v8 load(const float* p) { return *reinterpret_cast<const v8u*>(p); }
inline void store(float* p, v8 v) { *reinterpret_cast<v8u*>(p) = v; }
inline v8 splat(float s) { return v8{s, s, s, s, s, s, s, s}; }

// max(y, 0): +0 for either zero, not a number stays so. The + 0 turns a -0
// (which keeps its sign through the select) into +0 and changes nothing else.
inline v8 relu(v8 y) {
  const v8 zero{};
  return ((y < zero) ? zero : y) + zero;
}

// The same for a sum that started from +0, which is never -0 (x + y is -0
// only when both are), nor is that sum plus any bias: max(y, 0) alone.
inline v8 reluSum(v8 y) {
  const v8 zero{};
  return (zero > y) ? zero : y;
}

// The larger of a and b, not a number if either is. Only for operands that
// are never -0 (ReLU outputs and maxima of them, -inf to start), where
// equal operands have equal bits.
inline v8 maxOf(v8 a, v8 b) { return (b > a || b != b) ? b : a; }
inline float maxOf(float a, float b) { return (b > a || b != b) ? b : a; }

// The convolution works on positions (an output row and bin) and blocks of
// 16 output channels, two vectors: for each position a broadcast input
// value times the two weight vectors of a tap, added to the position's two
// accumulators. Each accumulator lane is one output value, and its sum runs
// input channel, kernel row, kernel column from +0, one rounded multiply
// then one rounded add per product; the bias comes after the sum.

// P positions: q[i] points at the top-left tap of position i, channel 0.
template <int P>
inline void convPortable(const ConvJob& j, const float* const* q, const float* w,
                         v8 (&acc)[P][2]) {
  for (int i = 0; i < P; i++) acc[i][0] = acc[i][1] = v8{};
  const float* wt = w;
  for (int64_t c = 0; c < j.in_channels; c++) {
    for (int64_t ky = 0; ky < 3; ky++) {
      const int64_t row = c + ky * j.row_stride;
#pragma GCC unroll 3
      for (int64_t kx = 0; kx < 3; kx++, wt += 16) {
        const int64_t off = row + kx * j.channel_stride;
        const v8 w0 = load(wt), w1 = load(wt + 8);
        for (int i = 0; i < P; i++) {
          const v8 xv = splat(q[i][off]);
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
// stride CS. The inputs are not written while a kernel runs.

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

template <int CS>
inline void convAsm6(const ConvJob& j, const float* const* q, const float* w,
                     v8 (&acc)[6][2]) {
  v8 a00, a01, a10, a11, a20, a21, a30, a31, a40, a41, a50, a51;
  const float *q0 = q[0], *q1 = q[1], *q2 = q[2], *q3 = q[3], *q4 = q[4], *q5 = q[5];
  const float* wp = w;
  const float* wend = w + j.in_channels * 144;
  const int64_t sb = j.row_stride * static_cast<int64_t>(sizeof(float));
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
      : [we] "r"(wend), [s] "r"(sb), [k] "i"(CS * 4)
      : "xmm12", "xmm13", "xmm14", "xmm15", "cc", "memory");
  acc[0][0] = a00, acc[0][1] = a01, acc[1][0] = a10, acc[1][1] = a11;
  acc[2][0] = a20, acc[2][1] = a21, acc[3][0] = a30, acc[3][1] = a31;
  acc[4][0] = a40, acc[4][1] = a41, acc[5][0] = a50, acc[5][1] = a51;
}

#undef KERNEL_CONV_TAP
#undef KERNEL_CONV_POSITION
#endif

// Every position of the band, P at a time counted row by row; a short last
// block repeats its last position, which only stores the same values twice.
// CS 0 is the portable block, any other the written-out one for that stride.
template <int P, int CS>
void convRun(const ConvJob& j) {
  const int64_t count = j.rows * j.bins;
  if (count == 0) return;
  for (int64_t ob = 0; ob < j.out_blocks; ob++) {
    const float* w = j.weights + ob * j.in_channels * 144;
    const v8 b0 = load(j.biases + ob * 16), b1 = load(j.biases + ob * 16 + 8);
    float* y = j.output + ob * 16;
    int64_t r = 0, f = 0;  // of position p
    for (int64_t p = 0; p < count; p += P) {
      const float* q[P];
      int64_t at[P];
      int64_t rr = r, ff = f;
      for (int i = 0; i < P; i++) {
        at[i] = p + i < count ? p + i : count - 1;
        q[i] = j.input + (rr - 1) * j.row_stride + ff * j.channel_stride;
        if (p + i + 1 < count && ++ff == j.bins) {
          ff = 0;
          rr++;
        }
      }
      for (int i = 0; i < P; i++) {  // position p + P
        if (++f == j.bins) {
          f = 0;
          r++;
        }
      }
      v8 acc[P][2];
#ifdef KERNEL_CONV_ASM
      if constexpr (CS != 0) {
        convAsm6<CS>(j, q, w, acc);
      } else
#endif
      {
        convPortable<P>(j, q, w, acc);
      }
      for (int i = 0; i < P; i++) {
        store(y + at[i] * j.out_stride, reluSum(acc[i][0] + b0));
        store(y + at[i] * j.out_stride + 8, reluSum(acc[i][1] + b1));
      }
    }
  }
}

void convKernel(const ConvJob& j) {
#ifdef KERNEL_CONV_ASM
  switch (j.channel_stride) {
    case 1: return convRun<6, 1>(j);
    case 16: return convRun<6, 16>(j);
    case 32: return convRun<6, 32>(j);
    case 48: return convRun<6, 48>(j);
    case 64: return convRun<6, 64>(j);
    default: break;
  }
#endif
  convRun<KERNEL_CONV_NP, 0>(j);
}

// One output row: the maximum over each window of PT steps by PF bins, for
// every vector of channels. With NaN taken from either side and no -0
// about, the order of a maximum is free. PT or PF 0: the job's own.
template <int PT, int PF>
inline void poolRow(const PoolJob& j, const float* src, float* d) {
  const int64_t pt = PT ? PT : j.pool_t, pf = PF ? PF : j.pool_f;
  const int64_t nvec = j.channel_stride / 8;
  for (int64_t v = 0; v < nvec; v++) store(d + 8 * v, v8{});
  for (int64_t f2 = 0; f2 < j.pooled_bins; f2++) {
    const float* s0 = src + f2 * pf * j.channel_stride;
    float* cell = d + (1 + f2) * j.channel_stride;
    for (int64_t v = 0; v < nvec; v++) {
      v8 m = load(s0 + 8 * v);
      for (int64_t a = 0; a < pt; a++) {
        for (int64_t bb = a == 0 ? 1 : 0; bb < pf; bb++) {
          m = maxOf(m, load(s0 + (a * j.bins + bb) * j.channel_stride + 8 * v));
        }
      }
      store(cell + 8 * v, m);
    }
  }
  for (int64_t col = (j.pooled_bins + 1) * j.channel_stride; col < j.output_row_stride; col++) d[col] = 0;
}

template <int PT, int PF>
void poolRows(const PoolJob& j) {
  for (int64_t i = 0; i < j.rows / j.pool_t; i++) {
    poolRow<PT, PF>(j, j.input + i * j.pool_t * j.bins * j.channel_stride, j.output + i * j.output_row_stride);
  }
}

void poolKernel(const PoolJob& j) {
  if (j.pool_t == 2 && j.pool_f == 2) return poolRows<2, 2>(j);
  if (j.pool_t == 1 && j.pool_f == 2) return poolRows<1, 2>(j);
  if (j.pool_t == 1 && j.pool_f == 1) return poolRows<1, 1>(j);
  poolRows<0, 0>(j);
}

// NT time steps by NQ vectors of hidden units, e = db(j) then k in order.
template <int NT, int NQ>
inline void denseBlock(const DenseJob& j, int64_t r0, int64_t jb) {
  v8 acc[NT][NQ];
  for (int t = 0; t < NT; t++)
    for (int q = 0; q < NQ; q++) acc[t][q] = load(j.biases + jb + 8 * q);
  // An index, not a pointer: with no features the weights may be null,
  // and null plus an offset is undefined even when nothing is read.
  int64_t wk = jb;
  for (int64_t c = 0; c < j.in_channels; c++) {
    const float* xr[NT];
    for (int t = 0; t < NT; t++) xr[t] = j.input + (r0 + t) * j.row_stride + j.channel_stride + c;
    for (int64_t f = 0; f < j.bins; f++, wk += j.padded_hidden) {
      v8 wv[NQ];
      for (int q = 0; q < NQ; q++) wv[q] = load(j.weights + wk + 8 * q);
      for (int t = 0; t < NT; t++) {
        const v8 v = splat(xr[t][f * j.channel_stride]);
        for (int q = 0; q < NQ; q++) acc[t][q] = acc[t][q] + v * wv[q];
      }
    }
  }
  for (int q = 0; q < NQ; q++) {
    v8 h = load(j.maxima + jb + 8 * q);
    for (int t = 0; t < NT; t++) h = maxOf(h, relu(acc[t][q]));
    store(j.maxima + jb + 8 * q, h);
  }
}

// Blocks of NT steps stream the transposed weights once per NT steps from
// the second-level cache, where they live.
void denseKernel(const DenseJob& j) {
  constexpr int NT = KERNEL_DENSE_NT, NQ = KERNEL_DENSE_NQ;
  static_assert(4 % NQ == 0, "hpad is a multiple of 32 units");
  for (int64_t jb = 0; jb < j.padded_hidden; jb += 8 * NQ) {
    int64_t r = 0;
    for (; r + NT <= j.rows; r += NT) denseBlock<NT, NQ>(j, r, jb);
    for (; r < j.rows; r++) denseBlock<1, NQ>(j, r, jb);
  }
}

void scaleKernel(const uint8_t* pixels, int64_t bins, float scale, float* row,
                 int64_t row_stride) {
  row[0] = 0;
  for (int64_t f = 0; f < bins; f++) row[1 + f] = static_cast<float>(pixels[f]) / scale;
  for (int64_t col = bins + 1; col < row_stride; col++) row[col] = 0;
}

}  // namespace
}  // namespace nn
