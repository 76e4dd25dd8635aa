// The kernels of kernels.h, written once over 8-lane vectors and included by
// one source file per instruction set, which chooses how many vectors each
// kernel keeps in registers. Everything here has internal linkage so that
// the copies built for different instruction sets never meet at link time;
// include no header after this file's includer has switched its target.
//
// Before including, define KERNEL_CONV_NB (8-bin vectors per convolution
// block) and KERNEL_DENSE_NT (time steps per dense block).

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

// The larger of a and b, not a number if either is. Only for operands that
// are never -0 (ReLU outputs and maxima of them, -inf to start), where
// equal operands have equal bits.
inline v8 maxOf(v8 a, v8 b) { return (b > a || b != b) ? b : a; }
inline float maxOf(float a, float b) { return (b > a || b != b) ? b : a; }

// NB output vectors of four output channels: the positions p0 .. p0 + NB - 1
// counted row by row over the band's rows of nv vectors.
template <int NB>
inline void convBlock(const conv_job& j, const float* const* xp, const float* w, const float* b,
                      int64_t p0, float* y) {
  const int64_t S = j.S;
  v8 acc[4][NB];
  for (int o = 0; o < 4; o++)
    for (int i = 0; i < NB; i++) acc[o][i] = v8{};
  const float* wt = w;
  // One turn per input row of the taps: the three columns unrolled, the rows
  // and channels not, which keeps every sum's chain interleaved with the
  // others instead of letting the compiler hoist the weights out.
  const int64_t nrows = 3 * j.C;
  for (int64_t rk = 0; rk < nrows; rk++) {
    const int64_t off = (rk / 3) * j.plane + (rk % 3) * S;
#pragma GCC unroll 3
    for (int kx = 0; kx < 3; kx++, wt += 4) {
      v8 x[NB];
      for (int i = 0; i < NB; i++) x[i] = load(xp[i] + off + kx);
      for (int o = 0; o < 4; o++) {
        const v8 wv = splat(wt[o]);
        for (int i = 0; i < NB; i++) acc[o][i] = acc[o][i] + x[i] * wv;
      }
    }
  }
  for (int o = 0; o < 4; o++) {
    const v8 bias = splat(b[o]);
    for (int i = 0; i < NB; i++) store(y + o * j.yplane + (p0 + i) * 8, relu(acc[o][i] + bias));
  }
}

#ifdef KERNEL_CONV_ASM
// The nine taps of one input channel for a block of 4 output channels x 3
// vectors, in order, each product a separate multiply then add. Written out
// because the compiler, given the same loop, hoists the loads and runs one
// sum at a time with the others spilled; this keeps all twelve chains in
// registers and interleaved. sb is the input row stride in bytes. The
// input is not written while a kernel runs, so no memory clobber.
inline void channel4x3(v8& a0, v8& a1, v8& a2, v8& a3, v8& a4, v8& a5, v8& a6, v8& a7, v8& a8,
                       v8& a9, v8& a10, v8& a11, const float* x0, const float* x1,
                       const float* x2, int64_t sb, const float* w) {
  // ymm15 holds the broadcast weight, ymm14 the product.
  asm(
      "vbroadcastss 0(%[w]), %%ymm15\n\t"
      "vmulps 0(%[x0]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a00], %[a00]\n\t"
      "vmulps 0(%[x1]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a01], %[a01]\n\t"
      "vmulps 0(%[x2]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a02], %[a02]\n\t"
      "vbroadcastss 4(%[w]), %%ymm15\n\t"
      "vmulps 0(%[x0]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a10], %[a10]\n\t"
      "vmulps 0(%[x1]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a11], %[a11]\n\t"
      "vmulps 0(%[x2]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a12], %[a12]\n\t"
      "vbroadcastss 8(%[w]), %%ymm15\n\t"
      "vmulps 0(%[x0]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a20], %[a20]\n\t"
      "vmulps 0(%[x1]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a21], %[a21]\n\t"
      "vmulps 0(%[x2]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a22], %[a22]\n\t"
      "vbroadcastss 12(%[w]), %%ymm15\n\t"
      "vmulps 0(%[x0]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a30], %[a30]\n\t"
      "vmulps 0(%[x1]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a31], %[a31]\n\t"
      "vmulps 0(%[x2]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a32], %[a32]\n\t"
      "vbroadcastss 16(%[w]), %%ymm15\n\t"
      "vmulps 4(%[x0]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a00], %[a00]\n\t"
      "vmulps 4(%[x1]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a01], %[a01]\n\t"
      "vmulps 4(%[x2]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a02], %[a02]\n\t"
      "vbroadcastss 20(%[w]), %%ymm15\n\t"
      "vmulps 4(%[x0]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a10], %[a10]\n\t"
      "vmulps 4(%[x1]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a11], %[a11]\n\t"
      "vmulps 4(%[x2]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a12], %[a12]\n\t"
      "vbroadcastss 24(%[w]), %%ymm15\n\t"
      "vmulps 4(%[x0]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a20], %[a20]\n\t"
      "vmulps 4(%[x1]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a21], %[a21]\n\t"
      "vmulps 4(%[x2]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a22], %[a22]\n\t"
      "vbroadcastss 28(%[w]), %%ymm15\n\t"
      "vmulps 4(%[x0]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a30], %[a30]\n\t"
      "vmulps 4(%[x1]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a31], %[a31]\n\t"
      "vmulps 4(%[x2]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a32], %[a32]\n\t"
      "vbroadcastss 32(%[w]), %%ymm15\n\t"
      "vmulps 8(%[x0]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a00], %[a00]\n\t"
      "vmulps 8(%[x1]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a01], %[a01]\n\t"
      "vmulps 8(%[x2]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a02], %[a02]\n\t"
      "vbroadcastss 36(%[w]), %%ymm15\n\t"
      "vmulps 8(%[x0]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a10], %[a10]\n\t"
      "vmulps 8(%[x1]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a11], %[a11]\n\t"
      "vmulps 8(%[x2]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a12], %[a12]\n\t"
      "vbroadcastss 40(%[w]), %%ymm15\n\t"
      "vmulps 8(%[x0]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a20], %[a20]\n\t"
      "vmulps 8(%[x1]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a21], %[a21]\n\t"
      "vmulps 8(%[x2]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a22], %[a22]\n\t"
      "vbroadcastss 44(%[w]), %%ymm15\n\t"
      "vmulps 8(%[x0]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a30], %[a30]\n\t"
      "vmulps 8(%[x1]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a31], %[a31]\n\t"
      "vmulps 8(%[x2]), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a32], %[a32]\n\t"
      "vbroadcastss 48(%[w]), %%ymm15\n\t"
      "vmulps 0(%[x0],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a00], %[a00]\n\t"
      "vmulps 0(%[x1],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a01], %[a01]\n\t"
      "vmulps 0(%[x2],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a02], %[a02]\n\t"
      "vbroadcastss 52(%[w]), %%ymm15\n\t"
      "vmulps 0(%[x0],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a10], %[a10]\n\t"
      "vmulps 0(%[x1],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a11], %[a11]\n\t"
      "vmulps 0(%[x2],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a12], %[a12]\n\t"
      "vbroadcastss 56(%[w]), %%ymm15\n\t"
      "vmulps 0(%[x0],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a20], %[a20]\n\t"
      "vmulps 0(%[x1],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a21], %[a21]\n\t"
      "vmulps 0(%[x2],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a22], %[a22]\n\t"
      "vbroadcastss 60(%[w]), %%ymm15\n\t"
      "vmulps 0(%[x0],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a30], %[a30]\n\t"
      "vmulps 0(%[x1],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a31], %[a31]\n\t"
      "vmulps 0(%[x2],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a32], %[a32]\n\t"
      "vbroadcastss 64(%[w]), %%ymm15\n\t"
      "vmulps 4(%[x0],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a00], %[a00]\n\t"
      "vmulps 4(%[x1],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a01], %[a01]\n\t"
      "vmulps 4(%[x2],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a02], %[a02]\n\t"
      "vbroadcastss 68(%[w]), %%ymm15\n\t"
      "vmulps 4(%[x0],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a10], %[a10]\n\t"
      "vmulps 4(%[x1],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a11], %[a11]\n\t"
      "vmulps 4(%[x2],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a12], %[a12]\n\t"
      "vbroadcastss 72(%[w]), %%ymm15\n\t"
      "vmulps 4(%[x0],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a20], %[a20]\n\t"
      "vmulps 4(%[x1],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a21], %[a21]\n\t"
      "vmulps 4(%[x2],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a22], %[a22]\n\t"
      "vbroadcastss 76(%[w]), %%ymm15\n\t"
      "vmulps 4(%[x0],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a30], %[a30]\n\t"
      "vmulps 4(%[x1],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a31], %[a31]\n\t"
      "vmulps 4(%[x2],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a32], %[a32]\n\t"
      "vbroadcastss 80(%[w]), %%ymm15\n\t"
      "vmulps 8(%[x0],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a00], %[a00]\n\t"
      "vmulps 8(%[x1],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a01], %[a01]\n\t"
      "vmulps 8(%[x2],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a02], %[a02]\n\t"
      "vbroadcastss 84(%[w]), %%ymm15\n\t"
      "vmulps 8(%[x0],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a10], %[a10]\n\t"
      "vmulps 8(%[x1],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a11], %[a11]\n\t"
      "vmulps 8(%[x2],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a12], %[a12]\n\t"
      "vbroadcastss 88(%[w]), %%ymm15\n\t"
      "vmulps 8(%[x0],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a20], %[a20]\n\t"
      "vmulps 8(%[x1],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a21], %[a21]\n\t"
      "vmulps 8(%[x2],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a22], %[a22]\n\t"
      "vbroadcastss 92(%[w]), %%ymm15\n\t"
      "vmulps 8(%[x0],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a30], %[a30]\n\t"
      "vmulps 8(%[x1],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a31], %[a31]\n\t"
      "vmulps 8(%[x2],%[s],1), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a32], %[a32]\n\t"
      "vbroadcastss 96(%[w]), %%ymm15\n\t"
      "vmulps 0(%[x0],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a00], %[a00]\n\t"
      "vmulps 0(%[x1],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a01], %[a01]\n\t"
      "vmulps 0(%[x2],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a02], %[a02]\n\t"
      "vbroadcastss 100(%[w]), %%ymm15\n\t"
      "vmulps 0(%[x0],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a10], %[a10]\n\t"
      "vmulps 0(%[x1],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a11], %[a11]\n\t"
      "vmulps 0(%[x2],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a12], %[a12]\n\t"
      "vbroadcastss 104(%[w]), %%ymm15\n\t"
      "vmulps 0(%[x0],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a20], %[a20]\n\t"
      "vmulps 0(%[x1],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a21], %[a21]\n\t"
      "vmulps 0(%[x2],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a22], %[a22]\n\t"
      "vbroadcastss 108(%[w]), %%ymm15\n\t"
      "vmulps 0(%[x0],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a30], %[a30]\n\t"
      "vmulps 0(%[x1],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a31], %[a31]\n\t"
      "vmulps 0(%[x2],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a32], %[a32]\n\t"
      "vbroadcastss 112(%[w]), %%ymm15\n\t"
      "vmulps 4(%[x0],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a00], %[a00]\n\t"
      "vmulps 4(%[x1],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a01], %[a01]\n\t"
      "vmulps 4(%[x2],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a02], %[a02]\n\t"
      "vbroadcastss 116(%[w]), %%ymm15\n\t"
      "vmulps 4(%[x0],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a10], %[a10]\n\t"
      "vmulps 4(%[x1],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a11], %[a11]\n\t"
      "vmulps 4(%[x2],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a12], %[a12]\n\t"
      "vbroadcastss 120(%[w]), %%ymm15\n\t"
      "vmulps 4(%[x0],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a20], %[a20]\n\t"
      "vmulps 4(%[x1],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a21], %[a21]\n\t"
      "vmulps 4(%[x2],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a22], %[a22]\n\t"
      "vbroadcastss 124(%[w]), %%ymm15\n\t"
      "vmulps 4(%[x0],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a30], %[a30]\n\t"
      "vmulps 4(%[x1],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a31], %[a31]\n\t"
      "vmulps 4(%[x2],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a32], %[a32]\n\t"
      "vbroadcastss 128(%[w]), %%ymm15\n\t"
      "vmulps 8(%[x0],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a00], %[a00]\n\t"
      "vmulps 8(%[x1],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a01], %[a01]\n\t"
      "vmulps 8(%[x2],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a02], %[a02]\n\t"
      "vbroadcastss 132(%[w]), %%ymm15\n\t"
      "vmulps 8(%[x0],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a10], %[a10]\n\t"
      "vmulps 8(%[x1],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a11], %[a11]\n\t"
      "vmulps 8(%[x2],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a12], %[a12]\n\t"
      "vbroadcastss 136(%[w]), %%ymm15\n\t"
      "vmulps 8(%[x0],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a20], %[a20]\n\t"
      "vmulps 8(%[x1],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a21], %[a21]\n\t"
      "vmulps 8(%[x2],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a22], %[a22]\n\t"
      "vbroadcastss 140(%[w]), %%ymm15\n\t"
      "vmulps 8(%[x0],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a30], %[a30]\n\t"
      "vmulps 8(%[x1],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a31], %[a31]\n\t"
      "vmulps 8(%[x2],%[s],2), %%ymm15, %%ymm14\n\t"
      "vaddps %%ymm14, %[a32], %[a32]\n\t"
      : [a00] "+x"(a0), [a01] "+x"(a1), [a02] "+x"(a2),
        [a10] "+x"(a3), [a11] "+x"(a4), [a12] "+x"(a5),
        [a20] "+x"(a6), [a21] "+x"(a7), [a22] "+x"(a8),
        [a30] "+x"(a9), [a31] "+x"(a10), [a32] "+x"(a11)
      : [x0] "r"(x0), [x1] "r"(x1), [x2] "r"(x2), [s] "r"(sb), [w] "r"(w)
      : "xmm14", "xmm15");
}

template <>
inline void convBlock<3>(const conv_job& j, const float* const* xp, const float* w,
                         const float* b, int64_t p0, float* y) {
  // Twelve separate variables, not an array, so that they stay in registers
  // across the channel loop.
  v8 a0{}, a1{}, a2{}, a3{}, a4{}, a5{}, a6{}, a7{}, a8{}, a9{}, a10{}, a11{};
  const int64_t sb = j.S * static_cast<int64_t>(sizeof(float));
  for (int64_t c = 0; c < j.C; c++) {
    const int64_t off = c * j.plane;
    channel4x3(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, xp[0] + off, xp[1] + off,
               xp[2] + off, sb, w + c * 36);
  }
  const v8 acc[4][3] = {{a0, a1, a2}, {a3, a4, a5}, {a6, a7, a8}, {a9, a10, a11}};
  for (int o = 0; o < 4; o++) {
    const v8 bias = splat(b[o]);
    for (int i = 0; i < 3; i++) store(y + o * j.yplane + (p0 + i) * 8, relu(acc[o][i] + bias));
  }
}
#endif

// Where position p's taps start: row p / nv less one, vector p % nv.
struct positions {
  const conv_job& j;
  int64_t r = 0, v = 0;
  const float* next() {
    const float* p = j.x + (r - 1) * j.S + 8 * v;
    if (++v == j.nv) {
      v = 0;
      r++;
    }
    return p;
  }
};

void convKernel(const conv_job& j) {
  constexpr int NB = KERNEL_CONV_NB;
  const int64_t count = j.rows * j.nv;
  for (int64_t ob = 0; ob < j.oblocks; ob++) {
    const float* w = j.w + ob * j.C * 36;
    const float* b = j.b + ob * 4;
    float* y = j.y + ob * 4 * j.yplane;
    positions pos{j};
    const float* xp[NB];
    int64_t p = 0;
    for (; p + NB <= count; p += NB) {
      for (int i = 0; i < NB; i++) xp[i] = pos.next();
      convBlock<NB>(j, xp, w, b, p, y);
    }
    for (; p < count; p++) {
      xp[0] = pos.next();
      convBlock<1>(j, xp, w, b, p, y);
    }
  }
}

void poolKernel(const pool_job& j) {
  const int64_t nvec = j.ys / 8;
  const int64_t out_rows = j.rows / j.PT;
  const int64_t qn = (j.F2 + 7) / 8;
  const v8i even{0, 2, 4, 6, 8, 10, 12, 14};
  const v8i odd{1, 3, 5, 7, 9, 11, 13, 15};
  const float inf = __builtin_inff();
  for (int64_t c = 0; c < j.channels; c++) {
    for (int64_t i = 0; i < out_rows; i++) {
      const float* src = j.y + c * j.yplane + i * j.PT * j.ys;
      // Over the window's steps first, then its bins: with NaN taken from
      // either side and no -0 about, the order of a maximum is free.
      for (int64_t v = 0; v < nvec; v++) {
        v8 m = splat(-inf);
        for (int64_t a = 0; a < j.PT; a++) m = maxOf(m, load(src + a * j.ys + 8 * v));
        store(j.tmp + 8 * v, m);
      }
      float* d = j.dst + c * j.dplane + i * j.dS;
      if (j.PF == 1) {
        for (int64_t q = 0; q < qn; q++) store(d + 1 + 8 * q, load(j.tmp + 8 * q));
      } else if (j.PF == 2) {
        for (int64_t q = 0; q < qn; q++) {
          const v8 lo = load(j.tmp + 16 * q), hi = load(j.tmp + 16 * q + 8);
          store(d + 1 + 8 * q,
                maxOf(__builtin_shuffle(lo, hi, even), __builtin_shuffle(lo, hi, odd)));
        }
      } else {
        for (int64_t f = 0; f < j.F2; f++) {
          float m = -inf;
          for (int64_t bb = 0; bb < j.PF; bb++) m = maxOf(m, j.tmp[f * j.PF + bb]);
          d[1 + f] = m;
        }
      }
      d[0] = 0;
      for (int64_t col = j.F2 + 1; col < j.dS; col++) d[col] = 0;
    }
  }
}

// NT time steps by 32 hidden units, e = db(j) then k in order.
template <int NT>
inline void denseBlock(const dense_job& j, int64_t r0, int64_t jb) {
  v8 acc[NT][4];
  for (int t = 0; t < NT; t++)
    for (int q = 0; q < 4; q++) acc[t][q] = load(j.db + jb + 8 * q);
  const float* wk = j.wT + jb;
  for (int64_t c = 0; c < j.C; c++) {
    const float* xr[NT];
    for (int t = 0; t < NT; t++) xr[t] = j.x + c * j.plane + (r0 + t) * j.S + 1;
    for (int64_t f = 0; f < j.F; f++, wk += j.hpad) {
      v8 wv[4];
      for (int q = 0; q < 4; q++) wv[q] = load(wk + 8 * q);
      for (int t = 0; t < NT; t++) {
        const v8 v = splat(xr[t][f]);
        for (int q = 0; q < 4; q++) acc[t][q] = acc[t][q] + v * wv[q];
      }
    }
  }
  for (int q = 0; q < 4; q++) {
    v8 h = load(j.h + jb + 8 * q);
    for (int t = 0; t < NT; t++) h = maxOf(h, relu(acc[t][q]));
    store(j.h + jb + 8 * q, h);
  }
}

void denseKernel(const dense_job& j) {
  constexpr int NT = KERNEL_DENSE_NT;
  for (int64_t jb = 0; jb < j.hpad; jb += 32) {
    int64_t r = 0;
    for (; r + NT <= j.rows; r += NT) denseBlock<NT>(j, r, jb);
    for (; r < j.rows; r++) denseBlock<1>(j, r, jb);
  }
}

void scaleKernel(const uint8_t* px, int64_t F, float scale, float* row, int64_t S) {
  row[0] = 0;
  for (int64_t f = 0; f < F; f++) row[1 + f] = static_cast<float>(px[f]) / scale;
  for (int64_t col = F + 1; col < S; col++) row[col] = 0;
}

}  // namespace
}  // namespace nn
