// Background removal: each frequency bin minus its median over time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ex7/image.h"

namespace ex7 {

namespace {

// The smallest value whose cumulative count exceeds half; 0 if none does.
uint8_t level(const uint32_t* counts, uint64_t half) {
  uint64_t seen = 0;
  for (int v = 0; v < 256; ++v) {
    seen += counts[v];
    if (seen > half) return static_cast<uint8_t>(v);
  }
  return 0;
}

}  // namespace

std::vector<uint8_t> Normalise(int64_t steps, std::span<const uint8_t> pixels) {
  std::vector<uint8_t> out(pixels.size(), 0);
  // Only whole steps that are really there; Decode always gives exactly steps.
  const size_t n = std::min(steps > 0 ? static_cast<size_t>(steps) : 0, pixels.size() / kBins);
  if (n == 0) return out;

  // One pass over the rows counts every bin at once: a 256-entry table per
  // bin, far cheaper than 63 strided passes over the image. A decoded image
  // has fewer than 2^31 steps, so 32-bit counters cannot overflow.
  std::vector<uint32_t> counts(kBins * 256, 0);
  for (size_t s = 0; s < n; ++s) {
    const uint8_t* row = pixels.data() + s * kBins;
    for (size_t b = 0; b < kBins; ++b) ++counts[b * 256 + row[b]];
  }
  uint8_t levels[kBins];
  const uint64_t half = (n - 1) / 2;
  for (size_t b = 0; b < kBins; ++b) levels[b] = level(counts.data() + b * 256, half);

  for (size_t s = 0; s < n; ++s) {
    const uint8_t* row = pixels.data() + s * kBins;
    uint8_t* dst = out.data() + s * kBins;
    for (size_t b = 0; b < kBins; ++b) {
      dst[b] = row[b] > levels[b] ? static_cast<uint8_t>(row[b] - levels[b]) : 0;
    }
  }
  return out;
}

}  // namespace ex7
