// Writing bitmap files for tests: valid EX7 bat images, and bitmaps with any
// header field changed so that each refusal can be provoked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace testing_support {

struct BmpHeader {
  int32_t width = 64;
  int32_t height = 64;
  uint32_t pixel_offset = 1078;
  uint32_t info_size = 40;
  uint16_t planes = 1;
  uint16_t bpp = 8;
  uint32_t compression = 0;
  uint32_t colours = 0;
};

// A whole file: the 54-byte headers, the inverted grey palette (entry i is
// 255 - i), zero bytes up to pixel_offset, then height rows of
// stride = width rounded up to 4 (none when width <= 0). pixel(r, c) gives
// the byte of stored row r (0 = bottom) and column c; absent means 0.
std::string MakeBmp(const BmpHeader& header,
                    const std::function<uint8_t(int32_t row, int32_t col)>& pixel = nullptr);

// A valid EX7 image of `steps` time steps in layout "w64" (width 64, height
// steps + 1) or "h64" (height 64, width steps + 1) whose decoded pixel of
// step s, bin j is value(s, j).
std::string MakeEx7(int64_t steps, std::string_view layout,
                    const std::function<uint8_t(int64_t step, int bin)>& value);

}  // namespace testing_support
