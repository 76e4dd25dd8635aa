// EX7 bat images: uncompressed 8-bit bitmaps of a spectrogram, 64 pixels on
// the frequency side, with an inverted grey palette (index i is grey 255 - i).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace ex7 {

struct Image {
  int64_t steps = 0;            // time steps, at least 1
  std::vector<uint8_t> pixels;  // steps x 63 bytes, bin 0 first in each step
  std::string layout;           // "w64" or "h64"
};

// Validates the bytes as an EX7 bat image and extracts its pixels. Never
// reads outside the bytes, whatever the header claims. Every refusal starts
// with "not an EX7 bat bmp: "; Read's read failures do not.
base::Result<Image> Decode(std::span<const uint8_t> bytes);

// The whole file, then Decode; a read failure is returned unchanged.
base::Result<Image> Read(const std::string& path);

// Subtracts from every bin its median over the steps (the lower middle value
// for an even count), clamping at 0. Returns a new array.
std::vector<uint8_t> Normalise(int64_t steps, std::span<const uint8_t> pixels);

}  // namespace ex7
