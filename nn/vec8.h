// Eight-lane float vectors for the kernel bodies (nn/kernels_body.h,
// train/backward_kernels_body.h), which one source file per instruction set
// includes. Everything here has internal linkage and this header includes
// no other, so that the copies built for different instruction sets never
// meet at link time.
#pragma once

// The vectors never cross into code built for another instruction set.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace nn {
namespace {

typedef float Vec8 __attribute__((vector_size(32)));
typedef float Vec8Unaligned __attribute__((vector_size(32), aligned(4)));

inline Vec8 load(const float* p) { return *reinterpret_cast<const Vec8Unaligned*>(p); }
inline void store(float* p, Vec8 v) { *reinterpret_cast<Vec8Unaligned*>(p) = v; }
inline Vec8 splat(float s) { return Vec8{s, s, s, s, s, s, s, s}; }

}  // namespace
}  // namespace nn
