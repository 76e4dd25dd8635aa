/*
 * Builds 8-bit bitmaps in memory, byte by byte in little-endian order, with the header fields
 * written as given even when they contradict each other. MakeBmp lays out headers, palette, filler
 * and rows; MakeEx7 puts one of two step and bin layouts on top of it by wrapping the value
 * callback in a pixel callback.
 */
#include "tests/support/bmp_file.h"

#include <cstdio>
#include <cstdlib>

namespace testing_support {

namespace {

void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xff);
}

}  // namespace

std::string MakeBmp(const BmpHeader& header,
                    const std::function<uint8_t(int32_t row, int32_t col)>& pixel) {
  const int64_t width = header.width > 0 ? header.width : 0;
  const int64_t height = header.height > 0 ? header.height : 0;
  // Rounds up to a multiple of 4 by clearing the low two bits: width 65 gives 68, width 64 stays
  // 64.
  const int64_t stride = (width + 3) & ~int64_t{3};
  const int64_t palette_end = 54 + 1024;
  // The palette is written in full, so an offset below 1078 changes the header field only and the
  // pixels still start at 1078.
  const int64_t start = header.pixel_offset > palette_end ? header.pixel_offset : palette_end;
  const int64_t total = start + height * stride;

  std::string out;
  out.reserve(static_cast<size_t>(total));
  out += "BM";
  put32(out, static_cast<uint32_t>(total));
  put32(out, 0);  // reserved
  put32(out, header.pixel_offset);
  put32(out, header.info_size);
  put32(out, static_cast<uint32_t>(header.width));
  put32(out, static_cast<uint32_t>(header.height));
  put16(out, header.planes);
  put16(out, header.bpp);
  put32(out, header.compression);
  put32(out, static_cast<uint32_t>(height * stride));  // image size
  put32(out, 2835);                                     // 72 dpi, both ways
  put32(out, 2835);
  put32(out, header.colours);
  put32(out, 0);  // important colours
  for (int i = 0; i < 256; ++i) {
    const char grey = static_cast<char>(255 - i);
    out += grey;
    out += grey;
    out += grey;
    out += '\0';
  }
  out.resize(static_cast<size_t>(start), '\0');
  for (int64_t r = 0; r < height; ++r) {
    for (int64_t c = 0; c < stride; ++c) {
      // Padding columns and an absent callback both give 0; calling an empty std::function would
      // throw.
      const bool inside = c < width && pixel;
      const auto row = static_cast<int32_t>(r), col = static_cast<int32_t>(c);
      out += static_cast<char>(inside ? pixel(row, col) : 0);
    }
  }
  return out;
}

std::string MakeEx7(int64_t steps, std::string_view layout,
                    const std::function<uint8_t(int64_t step, int bin)>& value) {
  BmpHeader header;
  if (layout == "w64") {
    header.height = static_cast<int32_t>(steps + 1);
    // Stored row 0 and column 63 hold no data and stay 0; row 1 is step 0.
    return MakeBmp(header, [&](int32_t row, int32_t col) -> uint8_t {
      return row >= 1 && col < 63 ? value(row - 1, col) : 0;
    });
  }
  if (layout == "h64") {
    header.width = static_cast<int32_t>(steps + 1);
    return MakeBmp(header, [&](int32_t row, int32_t col) -> uint8_t {
      // Time runs along the columns and bins run downwards from the top: row 63 is bin 0, row 1 is
      // bin 62. Row 0 and column 0 stay 0.
      return row >= 1 && col >= 1 ? value(col - 1, 63 - row) : 0;
    });
  }
  std::fprintf(stderr, "MakeEx7: layout must be w64 or h64\n");
  std::abort();
}

}  // namespace testing_support
