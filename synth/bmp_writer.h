// Writing EX7 bat images: 8-bit bitmaps with the inverted grey palette
// (index i is grey 255 - i), rows stored bottom-up and padded to 4 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace synth {

// The file bytes of an image of `steps` x 63 pixels (bin 0 first in each
// step) in layout "w64" (width 64, height steps + 1; step s is stored row
// s + 1) or "h64" (height 64, width steps + 1; step s is column s + 1, bin 0
// the top row). The row and column a reader skips hold noise like their
// neighbours, drawn from noise_seed, as in recorded files.
std::string EncodeEx7(int64_t steps, std::span<const uint8_t> pixels, std::string_view layout,
                      uint64_t noise_seed);

}  // namespace synth
