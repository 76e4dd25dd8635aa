// The maximum of the forward pass, for the code that works one value at a
// time (the convolution that skips taps one by one).
#pragma once

#include <bit>
#include <cstdint>

namespace nn {

// The larger operand; not-a-number if either is; max(-0, +0) = +0 in either
// order. Written out by hand so that it never becomes a bare maxss, which
// returns its second operand whenever either one is not a number.
inline float max(float a, float b) {
  if (a > b) return a;
  if (b > a) return b;
  // Equal values share their bits, except -0 and +0, whose AND is +0.
  if (a == b) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(a) & std::bit_cast<uint32_t>(b));
  }
  return a + b;  // unordered: at least one is not a number
}

}  // namespace nn
