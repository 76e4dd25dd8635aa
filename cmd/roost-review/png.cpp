#include "cmd/roost-review/png.h"

#include <zlib.h>

#include <vector>

namespace review {
namespace {

void appendBigEndian(std::string* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(value >> shift));
}

// Length, type, data, then the CRC of type and data.
void appendChunk(std::string* out, const char type[4], std::string_view data) {
  appendBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out->size();
  out->append(type, 4);
  out->append(data);
  const auto* bytes = reinterpret_cast<const Bytef*>(out->data() + start);
  appendBigEndian(out, static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(out->size() - start))));
}

}  // namespace

base::Result<std::string> EncodeGreyPng(int64_t width, int64_t height,
                                        std::span<const uint8_t> grey) {
  if (width <= 0 || height <= 0 || width > 0x7fffffff || height > 0x7fffffff ||
      grey.size() != static_cast<size_t>(width * height)) {
    return base::Fail("png: " + std::to_string(grey.size()) + " pixels for " +
                      std::to_string(width) + " x " + std::to_string(height));
  }
  // Every row starts with filter type 0 (none): these images are small and
  // mostly one grey, which zlib packs well on its own.
  std::vector<uint8_t> rows;
  rows.reserve(static_cast<size_t>((width + 1) * height));
  for (int64_t y = 0; y < height; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), grey.begin() + y * width, grey.begin() + (y + 1) * width);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  const int status = compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, rows.data(),
                               static_cast<uLong>(rows.size()), 6);
  if (status != Z_OK) return base::Fail("png: zlib error " + std::to_string(status));
  packed.resize(packed_size);

  std::string header;
  appendBigEndian(&header, static_cast<uint32_t>(width));
  appendBigEndian(&header, static_cast<uint32_t>(height));
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, no filter set, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  appendChunk(&png, "IHDR", header);
  appendChunk(&png, "IDAT", packed);
  appendChunk(&png, "IEND", "");
  return png;
}

}  // namespace review
