/*
 * Builds an 8-bit BMP in memory: header fields at fixed offsets, the palette, then the pixels in
 * one of two orientations. The string starts out all zeros, so row padding and each palette
 * entry's fourth byte are never written. Pixels are placed first, together with one unused edge,
 * and the other unused edge follows; the order of the noise draws decides those bytes for a given
 * seed.
 */
#include "synth/bmp_writer.h"

#include <algorithm>

#include "ex7/image.h"
#include "synth/rng.h"

namespace synth {

namespace {

// Least significant byte first, as BMP wants, whatever the host's byte order.
void put16(std::string& out, std::size_t at, uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::size_t at, uint32_t v) {
  put16(out, at, v & 0xFFFF);
  put16(out, at + 2, v >> 16);
}

// A neighbour's value, a few levels off.
uint8_t nearby(Rng& rng, uint8_t value) {
  // Added as int, so that 2 - 4 is clamped to 0 instead of wrapping to 254.
  const int v = value + static_cast<int>(rng.Int(-4, 4));
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

std::string EncodeEx7(int64_t steps, std::span<const uint8_t> pixels, std::string_view layout,
                      uint64_t noise_seed) {
  // File header, info header, and 256 palette entries of 4 bytes: 1078.
  constexpr uint32_t kOffset = 14 + 40 + 1024;
  // Any layout other than "w64" is written as "h64".
  const bool wide = layout == "w64";
  const int64_t width = wide ? 64 : steps + 1;
  const int64_t height = wide ? steps + 1 : 64;
  // Rounds up to a multiple of 4: 21 becomes 24, 64 stays 64.
  const int64_t stride = (width + 3) & ~int64_t{3};
  const int64_t size = kOffset + stride * height;

  std::string out(static_cast<std::size_t>(size), '\0');
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, static_cast<uint32_t>(size));
  put32(out, 10, kOffset);
  put32(out, 14, 40);
  put32(out, 18, static_cast<uint32_t>(width));
  put32(out, 22, static_cast<uint32_t>(height));
  put16(out, 26, 1);
  put16(out, 28, 8);
  put32(out, 30, 0);
  put32(out, 34, static_cast<uint32_t>(stride * height));
  put32(out, 38, 2835);  // 72 dpi
  put32(out, 42, 2835);
  put32(out, 46, 256);
  put32(out, 50, 0);
  for (int i = 0; i < 256; ++i) {
    const char grey = static_cast<char>(255 - i);
    out[54 + 4 * i] = out[55 + 4 * i] = out[56 + 4 * i] = grey;
  }

  Rng rng(noise_seed);
  auto at = [&](int64_t row, int64_t col) -> char& { return out[kOffset + row * stride + col]; };
  // pixels must hold steps * kBins values, and steps must be at least 1, since the unused edge
  // reads step 0.
  auto pixel = [&](int64_t step, int bin) { return pixels[step * ex7::kBins + bin]; };
  if (wide) {
    for (int64_t s = 0; s < steps; ++s) {
      for (int b = 0; b < ex7::kBins; ++b) at(s + 1, b) = static_cast<char>(pixel(s, b));
      at(s + 1, 63) = static_cast<char>(nearby(rng, pixel(s, ex7::kBins - 1)));
    }
    // Row 0 belongs to no step and copies step 0 roughly; column 63 has no bin, so it uses the
    // last one.
    for (int c = 0; c < 64; ++c)
      at(0, c) = static_cast<char>(nearby(rng, pixel(0, static_cast<int>(std::min<int64_t>(c, ex7::kBins - 1)))));
  } else {
    for (int64_t s = 0; s < steps; ++s) {
      // Stored row 63 is the top of the picture and holds bin 0; bin 62 lands in row 1, which
      // leaves row 0 for noise.
      for (int b = 0; b < ex7::kBins; ++b) at(63 - b, s + 1) = static_cast<char>(pixel(s, b));
      at(0, s + 1) = static_cast<char>(nearby(rng, pixel(s, ex7::kBins - 1)));
    }
    for (int r = 0; r < 64; ++r)
      at(r, 0) = static_cast<char>(nearby(rng, pixel(0, static_cast<int>(std::clamp<int64_t>(63 - r, 0, ex7::kBins - 1)))));
  }
  return out;
}

}  // namespace synth
