// The kernels for processors with AVX-512 Foundation (and without FMA:
// every product and sum is rounded on its own). Only called after the
// processor and the operating system were checked (dispatch.cpp). The whole
// file is built for AVX-512 (nn/CMakeLists.txt), so, as for AVX2, it
// includes no header with inline functions of external linkage; the
// intrinsics' functions are always inlined and never emitted.
//
// The convolution and the dense layer compute blocks of 16-lane vectors;
// pooling and the scaling are the AVX2 set's, built here again.
#include "nn/kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define KERNEL_CONV_NP 4
#define KERNEL_CONV_ASM 1
#include "nn/kernels_body.h"

namespace nn {
namespace {

typedef float Vec16 __attribute__((vector_size(64)));
typedef float Vec16Unaligned __attribute__((vector_size(64), aligned(4)));

inline Vec16 load16(const float* p) { return *reinterpret_cast<const Vec16Unaligned*>(p); }
inline void store16(float* p, Vec16 v) { *reinterpret_cast<Vec16Unaligned*>(p) = v; }

// max(y, 0) for a sum that started from +0, as reluSum.
inline Vec16 reluSum16(Vec16 y) {
  const Vec16 zero{};
  return (zero > y) ? zero : y;
}

// The convolution takes runs of consecutive positions of one output row,
// or of the padded rows (bins + 2 columns each) taken as one run: position
// p's top-left tap is then at input - row_stride + p * K for every row. Either
// way a run needs one pointer and immediate offsets. In a padded run the two
// padding columns of each row are computed and not stored; the last row's
// are not computed at all, as their taps would reach past the row below.

// NP (at most 12) positions from q by two blocks of 16 output channels, over
// the input channels that `list` names in increasing order, each channel's
// nine taps in order: per tap the two weight vectors (zmm28, zmm29) and, per
// position i, its input broadcast (zmm30) times each, the product (zmm31)
// added to the position's accumulators (zmm 2i and 2i + 1). Sums from +0;
// all 24 accumulators are stored to out, position by position, block 0
// first. Written out, as the AVX2 block is, because the compiler given the
// loops interchanges them or spills; with out in memory and unaligned stores
// no 64-byte value lives on the stack, whose alignment MinGW does not keep.
// The column offsets are immediates (%c[k] is a column's bytes), hence one
// copy per input channel stride K, and the assembler drops the positions
// from NP on.
#define KERNEL512_POSITION(I, A, B, COL, ROW)                         \
  ".if " #I " < %c[np]\n\t"                                           \
  "vbroadcastss " #I "*%c[k]" COL "(%[qc]" ROW "), %%zmm30\n\t"      \
  "vmulps %%zmm30, %%zmm28, %%zmm31\n\t"                             \
  "vaddps %%zmm31, %%zmm" A ", %%zmm" A "\n\t"                       \
  "vmulps %%zmm30, %%zmm29, %%zmm31\n\t"                             \
  "vaddps %%zmm31, %%zmm" B ", %%zmm" B "\n\t"                       \
  ".endif\n\t"

// Tap TAP (ky * 3 + kx): weights at TAP x 64 bytes past the channel's,
// input at column offset COL ("", "+%c[k]" or "+%c[k]*2") of row ROW ("",
// ",%[s],1" or ",%[s],2").
#define KERNEL512_TAP(TAP, COL, ROW)                                                      \
  "vmovups " #TAP "*64(%[w0],%[wc],1), %%zmm28\n\t"                                      \
  "vmovups " #TAP "*64(%[w1],%[wc],1), %%zmm29\n\t"                                      \
  KERNEL512_POSITION(0, "0", "1", COL, ROW) KERNEL512_POSITION(1, "2", "3", COL, ROW)     \
  KERNEL512_POSITION(2, "4", "5", COL, ROW) KERNEL512_POSITION(3, "6", "7", COL, ROW)     \
  KERNEL512_POSITION(4, "8", "9", COL, ROW) KERNEL512_POSITION(5, "10", "11", COL, ROW)   \
  KERNEL512_POSITION(6, "12", "13", COL, ROW) KERNEL512_POSITION(7, "14", "15", COL, ROW) \
  KERNEL512_POSITION(8, "16", "17", COL, ROW) KERNEL512_POSITION(9, "18", "19", COL, ROW) \
  KERNEL512_POSITION(10, "20", "21", COL, ROW) KERNEL512_POSITION(11, "22", "23", COL, ROW)

#define KERNEL512_ZERO(A, B) "vpxord %%zmm" A ", %%zmm" A ", %%zmm" A "\n\t" \
  "vpxord %%zmm" B ", %%zmm" B ", %%zmm" B "\n\t"
#define KERNEL512_STORE(A, B) "vmovups %%zmm" A ", " A "*64(%[out])\n\t" \
  "vmovups %%zmm" B ", " B "*64(%[out])\n\t"
#define KERNEL512_EACH(M)                                                              \
  M("0", "1") M("2", "3") M("4", "5") M("6", "7") M("8", "9") M("10", "11") M("12", "13") \
  M("14", "15") M("16", "17") M("18", "19") M("20", "21") M("22", "23")

template <int K, int NP>
inline void convTwelve(const float* q, int64_t row_bytes, const float* w0, const float* w1,
                       const int64_t* list, const int64_t* end, float* out) {
  int64_t c, wc;
  const float* qc;
  asm volatile(
      KERNEL512_EACH(KERNEL512_ZERO)
      "cmp %[end], %[list]\n\t"
      "je 2f\n\t"
      "1:\n\t"
      "mov (%[list]), %[c]\n\t"
      "lea (%[q],%[c],4), %[qc]\n\t"
      "imul $576, %[c], %[wc]\n\t"
      KERNEL512_TAP(0, "", "") KERNEL512_TAP(1, "+%c[k]", "") KERNEL512_TAP(2, "+%c[k]*2", "")
      KERNEL512_TAP(3, "", ",%[s],1") KERNEL512_TAP(4, "+%c[k]", ",%[s],1")
      KERNEL512_TAP(5, "+%c[k]*2", ",%[s],1") KERNEL512_TAP(6, "", ",%[s],2")
      KERNEL512_TAP(7, "+%c[k]", ",%[s],2") KERNEL512_TAP(8, "+%c[k]*2", ",%[s],2")
      "add $8, %[list]\n\t"
      "cmp %[end], %[list]\n\t"
      "jne 1b\n\t"
      "2:\n\t"
      KERNEL512_EACH(KERNEL512_STORE)
      : [list] "+r"(list), [c] "=&r"(c), [wc] "=&r"(wc), [qc] "=&r"(qc)
      : [q] "r"(q), [s] "r"(row_bytes), [w0] "r"(w0), [w1] "r"(w1), [end] "r"(end),
        [out] "r"(out), [k] "i"(K * 4), [np] "i"(NP)
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
        "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18",
        "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm28", "xmm29", "xmm30", "xmm31", "cc",
        "memory");
}

// The same for 24 positions by one block (weights w0, accumulator zmm i for
// position i), for layers of at most 16 output channels, such as the first.
#define KERNEL512_POSITION1(I, COL, ROW)                              \
  "vbroadcastss " #I "*%c[k]" COL "(%[qc]" ROW "), %%zmm30\n\t"      \
  "vmulps %%zmm30, %%zmm28, %%zmm31\n\t"                             \
  "vaddps %%zmm31, %%zmm" #I ", %%zmm" #I "\n\t"

#define KERNEL512_TAP1(TAP, COL, ROW)                                                     \
  "vmovups " #TAP "*64(%[w0],%[wc],1), %%zmm28\n\t"                                      \
  KERNEL512_POSITION1(0, COL, ROW) KERNEL512_POSITION1(1, COL, ROW)                       \
  KERNEL512_POSITION1(2, COL, ROW) KERNEL512_POSITION1(3, COL, ROW)                       \
  KERNEL512_POSITION1(4, COL, ROW) KERNEL512_POSITION1(5, COL, ROW)                       \
  KERNEL512_POSITION1(6, COL, ROW) KERNEL512_POSITION1(7, COL, ROW)                       \
  KERNEL512_POSITION1(8, COL, ROW) KERNEL512_POSITION1(9, COL, ROW)                       \
  KERNEL512_POSITION1(10, COL, ROW) KERNEL512_POSITION1(11, COL, ROW)                     \
  KERNEL512_POSITION1(12, COL, ROW) KERNEL512_POSITION1(13, COL, ROW)                     \
  KERNEL512_POSITION1(14, COL, ROW) KERNEL512_POSITION1(15, COL, ROW)                     \
  KERNEL512_POSITION1(16, COL, ROW) KERNEL512_POSITION1(17, COL, ROW)                     \
  KERNEL512_POSITION1(18, COL, ROW) KERNEL512_POSITION1(19, COL, ROW)                     \
  KERNEL512_POSITION1(20, COL, ROW) KERNEL512_POSITION1(21, COL, ROW)                     \
  KERNEL512_POSITION1(22, COL, ROW) KERNEL512_POSITION1(23, COL, ROW)

template <int K>
inline void convTwentyFour(const float* q, int64_t row_bytes, const float* w0, const float*,
                           const int64_t* list, const int64_t* end, float* out) {
  int64_t c, wc;
  const float* qc;
  asm volatile(
      KERNEL512_EACH(KERNEL512_ZERO)
      "cmp %[end], %[list]\n\t"
      "je 2f\n\t"
      "1:\n\t"
      "mov (%[list]), %[c]\n\t"
      "lea (%[q],%[c],4), %[qc]\n\t"
      "imul $576, %[c], %[wc]\n\t"
      KERNEL512_TAP1(0, "", "") KERNEL512_TAP1(1, "+%c[k]", "") KERNEL512_TAP1(2, "+%c[k]*2", "")
      KERNEL512_TAP1(3, "", ",%[s],1") KERNEL512_TAP1(4, "+%c[k]", ",%[s],1")
      KERNEL512_TAP1(5, "+%c[k]*2", ",%[s],1") KERNEL512_TAP1(6, "", ",%[s],2")
      KERNEL512_TAP1(7, "+%c[k]", ",%[s],2") KERNEL512_TAP1(8, "+%c[k]*2", ",%[s],2")
      "add $8, %[list]\n\t"
      "cmp %[end], %[list]\n\t"
      "jne 1b\n\t"
      "2:\n\t"
      KERNEL512_EACH(KERNEL512_STORE)
      : [list] "+r"(list), [c] "=&r"(c), [wc] "=&r"(wc), [qc] "=&r"(qc)
      : [q] "r"(q), [s] "r"(row_bytes), [w0] "r"(w0), [end] "r"(end), [out] "r"(out),
        [k] "i"(K * 4)
      : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
        "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18",
        "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm28", "xmm30", "xmm31", "cc", "memory");
}

#undef KERNEL512_TAP1
#undef KERNEL512_POSITION1
#undef KERNEL512_EACH
#undef KERNEL512_STORE
#undef KERNEL512_ZERO
#undef KERNEL512_TAP
#undef KERNEL512_POSITION

// The input channels below `channels` (at most 64) that are not zero at some
// tap of P positions from q: the columns 0 .. P + 1 of three rows. The
// compare is unordered, so a NaN counts as not zero. Masked loads read no
// channel past the layer's width.
template <int P, int K>
inline uint64_t nonzeroChannels(const float* q, int64_t row_stride, int64_t channels) {
  const __m512 zero = _mm512_setzero_ps();
  if constexpr (K == 1) {
    // One channel: each row's taps are P + 2 floats in a row.
    __mmask16 nz = 0;
    for (int ky = 0; ky < 3; ky++) {
      for (int j = 0; j < P + 2; j += 16) {
        const int n = P + 2 - j < 16 ? P + 2 - j : 16;
        const __mmask16 lanes = static_cast<__mmask16>((1u << n) - 1);
        nz |= _mm512_mask_cmp_ps_mask(
            lanes, _mm512_maskz_loadu_ps(lanes, q + ky * row_stride + j), zero, _CMP_NEQ_UQ);
      }
    }
    return (nz != 0) & (channels > 0);
  }
  uint64_t m = 0;
  for (int64_t c0 = 0; c0 < channels; c0 += 16) {
    const int64_t n = channels - c0 < 16 ? channels - c0 : 16;
    const __mmask16 lanes = static_cast<__mmask16>((1u << n) - 1);
    __mmask16 nz = 0;
    for (int ky = 0; ky < 3; ky++) {
      const float* xr = q + ky * row_stride + c0;
      for (int j = 0; j < P + 2; j++) {
        nz |= _mm512_mask_cmp_ps_mask(lanes, _mm512_maskz_loadu_ps(lanes, xr + j * K), zero,
                                      _CMP_NEQ_UQ);
      }
    }
    m |= static_cast<uint64_t>(nz) << c0;
  }
  return m;
}

// The input channels to add up for taps from q: all of them, or those that
// are not zero at some tap of NP positions (ConvJob::skip_zeros). Channels
// are at most K, so at most 64.
template <int NP, int K>
struct Channels {
  int64_t list[64];
  int64_t count = 0;

  Channels(const ConvJob& job, const float* q) {
    if (!job.skip_zeros) {
      for (; count < job.in_channels; count++) list[count] = count;
      return;
    }
    for (uint64_t m = nonzeroChannels<NP, K>(q, job.row_stride, job.in_channels); m != 0;
         m &= m - 1) {
      list[count++] = __builtin_ctzll(m);
    }
  }
};

// The sums of NP positions for blocks ob and ob + 1 (or ob alone), plus
// bias, through ReLU, to output row r from bin f on; with cols, positions
// run on into the next row past bin cols - 1, and the padding columns
// (bins .. cols - 1) are not stored. The biases are loaded here, not kept
// across the block: no 64-byte value lives on the stack.
template <int NB>
inline void storeSums(const ConvJob& job, const float* sums, int np, int64_t ob, int64_t r,
                      int64_t f, int64_t cols) {
  const float* b = job.biases + ob * 16;
  for (int i = 0; i < np; i++) {
    if (f < job.bins) {
      float* y = job.output + (r * job.bins + f) * job.out_stride + ob * 16;
      for (int k = 0; k < NB; k++) {
        store16(y + 16 * k, reluSum16(load16(sums + (i * NB + k) * 16) + load16(b + 16 * k)));
      }
    }
    if (++f == cols) {
      f = 0;
      r++;
    }
  }
}

// Every pair of output blocks below `pairs` blocks for NP positions from
// bin f0 of every row: rows of 6 to 24 bins are split into one or two such
// runs, so that no padding column is computed.
template <int K, int NP>
void convRowRuns(const ConvJob& job, int64_t pairs, int64_t f0) {
  const int64_t row_bytes = job.row_stride * static_cast<int64_t>(sizeof(float));
  const int64_t wblock = job.in_channels * 144;
  float sums[24 * 16];
  for (int64_t r = 0; r < job.rows; r++) {
    const float* q = job.input + (r - 1) * job.row_stride + f0 * K;
    const Channels<NP, K> ch(job, q);
    for (int64_t ob = 0; ob < pairs; ob += 2) {
      const float* w = job.weights + ob * wblock;
      convTwelve<K, NP>(q, row_bytes, w, w + wblock, ch.list, ch.list + ch.count, sums);
      storeSums<2>(job, sums, NP, ob, r, f0 + 0, job.bins);
    }
  }
}

template <int K>
void convRowRun(const ConvJob& job, int64_t pairs, int64_t f0, int64_t np) {
  switch (np) {
    case 6: return convRowRuns<K, 6>(job, pairs, f0);
    case 7: return convRowRuns<K, 7>(job, pairs, f0);
    case 8: return convRowRuns<K, 8>(job, pairs, f0);
    case 9: return convRowRuns<K, 9>(job, pairs, f0);
    case 10: return convRowRuns<K, 10>(job, pairs, f0);
    case 11: return convRowRuns<K, 11>(job, pairs, f0);
    default: return convRowRuns<K, 12>(job, pairs, f0);
  }
}

// Output blocks [ob, end) (pairs of them, 12 positions at a time, or one,
// 24 at a time) for every position of the band, the positions taken as one
// run over the padded rows; needs at least that many positions. A last
// short block of positions is moved back to end on the last position,
// recomputing (and storing the same values for) a few.
template <int K, int NB>
void convPaddedRun(const ConvJob& job, int64_t ob, int64_t end) {
  constexpr int P = NB == 2 ? 12 : 24;
  const int64_t cols = job.bins + 2;
  const int64_t count = job.rows * cols - 2;
  const float* base = job.input - job.row_stride;
  const int64_t row_bytes = job.row_stride * static_cast<int64_t>(sizeof(float));
  const int64_t wblock = job.in_channels * 144;
  float sums[24 * 16];
  for (int64_t p0 = 0; p0 < count; p0 += P) {
    const int64_t p = p0 + P <= count ? p0 : count - P;
    const float* q = base + p * K;
    const Channels<P, K> ch(job, q);
    for (int64_t b = ob; b < end; b += NB) {
      const float* w = job.weights + b * wblock;
      if constexpr (NB == 2) {
        convTwelve<K, 12>(q, row_bytes, w, w + wblock, ch.list, ch.list + ch.count, sums);
      } else {
        convTwentyFour<K>(q, row_bytes, w, w, ch.list, ch.list + ch.count, sums);
      }
      storeSums<NB>(job, sums, P, b, p / cols, p % cols, cols);
    }
  }
}

// Pairs of blocks, by rows where they have 6 to 24 bins, else over the
// padded rows; a last single block 24 positions at a time. Bands of too few
// positions go to the 8-lane kernel, which gives the same bits.
template <int K>
void convBlocks(const ConvJob& job) {
  const int64_t positions = job.rows * (job.bins + 2) - 2;
  const int64_t pairs = job.out_blocks / 2 * 2;
  int64_t ob = 0;
  if (pairs > 0 && K > 1 && job.bins >= 6) {
    // Runs of 6 to 12 bins, as even as they come.
    const int64_t runs = (job.bins + 11) / 12;
    for (int64_t i = 0, f0 = 0; i < runs; i++) {
      const int64_t np = (job.bins - f0) / (runs - i);
      convRowRun<K>(job, pairs, f0, np);
      f0 += np;
    }
    ob = pairs;
  } else if (pairs > 0 && positions >= 12) {
    convPaddedRun<K, 2>(job, 0, pairs);
    ob = pairs;
  }
  if (positions >= 24 && ob + 1 == job.out_blocks) convPaddedRun<K, 1>(job, ob, ob + 1), ob++;
  if (ob == job.out_blocks) return;
  ConvJob rest = job;
  rest.weights += ob * job.in_channels * 144;
  rest.biases += ob * 16;
  rest.output += ob * 16;
  rest.out_blocks -= ob;
  convKernel(rest);
}

void convKernel512(const ConvJob& job) {
  if (job.rows <= 0 || job.bins <= 0) return;
  switch (job.channel_stride) {
    case 1: return convBlocks<1>(job);
    case 16: return convBlocks<16>(job);
    case 32: return convBlocks<32>(job);
    case 48: return convBlocks<48>(job);
    case 64: return convBlocks<64>(job);
    default: return convKernel(job);
  }
}

// The dense layer on 16-lane vectors, Steps time steps at a time; each sum
// e = db(j) then the features k in order, those that are zero at every one
// of the block's steps left out where DenseJob::skip_zeros allows it. A
// block's features are listed once for all its hidden units, up to
// kListed of them at a time: feature k[i] at input offset at[i] from a
// step's column 0, channel 0. A NaN compares unequal to zero, so it is
// never taken for one.
constexpr int64_t kListed = 1024;

// Features [k0, k1) one by one.
template <int Steps>
int64_t listFeatures(const DenseJob& job, const float* const (&xr)[Steps], int64_t k0,
                     int64_t k1, int32_t* k, int32_t* at) {
  int64_t n = 0;
  for (int64_t kk = k0; kk < k1; kk++) {
    const int64_t c = kk / job.bins, f = kk % job.bins;
    const int64_t off = f * job.channel_stride + c;
    bool zero = job.skip_zeros;
    for (int t = 0; t < Steps; t++) zero &= xr[t][off] == 0.0f;
    k[n] = static_cast<int32_t>(kk);
    at[n] = static_cast<int32_t>(off);
    n += !zero;
  }
  return n;
}

// Every feature of rows of at most 64 channels, whole vectors of channels
// of each bin compared at once.
template <int Steps>
int64_t listByVectors(const DenseJob& job, const float* const (&xr)[Steps], int32_t* k,
                      int32_t* at) {
  uint64_t nz[kListed / 16] = {};  // the caller checks bins
  const __m512 zero = _mm512_setzero_ps();
  for (int64_t f = 0; f < job.bins; f++) {
    for (int64_t c0 = 0; c0 < job.in_channels; c0 += 16) {
      const int64_t n = job.in_channels - c0 < 16 ? job.in_channels - c0 : 16;
      const __mmask16 lanes = static_cast<__mmask16>((1u << n) - 1);
      __mmask16 m = 0;
      for (int t = 0; t < Steps; t++) {
        const float* x = xr[t] + f * job.channel_stride + c0;
        m |= _mm512_mask_cmp_ps_mask(lanes, _mm512_maskz_loadu_ps(lanes, x), zero, _CMP_NEQ_UQ);
      }
      nz[f] |= static_cast<uint64_t>(m) << c0;
    }
  }
  int64_t n = 0;
  for (int64_t c = 0; c < job.in_channels; c++) {
    for (int64_t f = 0; f < job.bins; f++) {
      k[n] = static_cast<int32_t>(c * job.bins + f);
      at[n] = static_cast<int32_t>(f * job.channel_stride + c);
      n += (nz[f] >> c) & 1;
    }
  }
  return n;
}

template <int Steps>
__attribute__((always_inline)) inline void addFeatures(const DenseJob& job,
                                                       const float* const (&xr)[Steps],
                                                       const int32_t* k, const int32_t* at,
                                                       int64_t n, int64_t unit,
                                                       Vec16 (&acc)[Steps][2]) {
  for (int64_t i = 0; i < n; i++) {
    const float* wk = job.weights + k[i] * job.padded_hidden + unit;
    const Vec16 w0 = load16(wk), w1 = load16(wk + 16);
    for (int t = 0; t < Steps; t++) {
      const Vec16 v = static_cast<Vec16>(_mm512_set1_ps(xr[t][at[i]]));
      acc[t][0] = acc[t][0] + v * w0;
      acc[t][1] = acc[t][1] + v * w1;
    }
  }
}

// Steps rows from r0, 32 hidden units at a time, folded into the maxima.
template <int Steps>
void denseRows(const DenseJob& job, int64_t r0) {
  const float* xr[Steps];
  for (int t = 0; t < Steps; t++) {
    xr[t] = job.input + (r0 + t) * job.row_stride + job.channel_stride;
  }
  const int64_t features = job.in_channels * job.bins;
  int32_t k[kListed], at[kListed];
  const bool once = features <= kListed;
  int64_t n = 0;
  if (once) {
    n = job.skip_zeros && job.in_channels <= 64 && job.channel_stride >= 16 &&
                job.bins <= kListed / 16
            ? listByVectors<Steps>(job, xr, k, at)
            : listFeatures<Steps>(job, xr, 0, features, k, at);
  }
  for (int64_t unit = 0; unit < job.padded_hidden; unit += 32) {
    Vec16 acc[Steps][2];
    for (int t = 0; t < Steps; t++) {
      acc[t][0] = load16(job.biases + unit);
      acc[t][1] = load16(job.biases + unit + 16);
    }
    if (once) {
      addFeatures<Steps>(job, xr, k, at, n, unit, acc);
    } else {
      for (int64_t k0 = 0; k0 < features; k0 += kListed) {
        const int64_t k1 = features - k0 < kListed ? features : k0 + kListed;
        addFeatures<Steps>(job, xr, k, at, listFeatures<Steps>(job, xr, k0, k1, k, at), unit,
                           acc);
      }
    }
    const Vec16 zero{};
    for (int q = 0; q < 2; q++) {
      Vec16 h = load16(job.maxima + unit + 16 * q);
      for (int t = 0; t < Steps; t++) {
        const Vec16 y = ((acc[t][q] < zero) ? zero : acc[t][q]) + zero;  // relu
        h = (y > h || y != y) ? y : h;                                   // maxOf
      }
      store16(job.maxima + unit + 16 * q, h);
    }
  }
}

void denseKernel512(const DenseJob& job) {
  constexpr int Steps = 6;
  int64_t r = 0;
  for (; r + Steps <= job.rows; r += Steps) denseRows<Steps>(job, r);
  for (; r < job.rows; r++) denseRows<1>(job, r);
}

}  // namespace

const KernelSet& Avx512Kernels() {
  static constexpr KernelSet set{"avx512", true, convKernel512, poolKernel, denseKernel512,
                                 scaleKernel};
  return set;
}

}  // namespace nn

#endif
