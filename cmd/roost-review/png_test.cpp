/*
 * Takes encoded images apart again to check them: chunks splits the file and verifies each CRC,
 * then zlib unpacks the pixel data for comparison with the input. A second test covers sizes that
 * do not fit the pixel count.
 */
#include "cmd/roost-review/png.h"

#include <zlib.h>

#include "gtest/gtest.h"

namespace review {
namespace {

// The cast matters where char is signed: a byte of 0x80 or more would otherwise be sign-extended
// and overwrite the higher bytes.
uint32_t bigEndian(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
  return v;
}

struct Chunk {
  std::string type, data;
  bool crc_ok = false;
};

// Starts after the 8-byte signature. Each chunk has 12 bytes around its data (length, type and
// CRC), so an empty IEND takes exactly 12. The CRC covers type and data, hence length + 4.
std::vector<Chunk> chunks(const std::string& png) {
  std::vector<Chunk> out;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = bigEndian(png, at);
    Chunk c{png.substr(at + 4, 4), png.substr(at + 8, length)};
    const uint32_t crc = bigEndian(png, at + 8 + length);
    c.crc_ok = crc == crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
    out.push_back(c);
    at += 12 + length;
  }
  return out;
}

// Decoded by zlib and read back row by row: the header, every CRC and every
// pixel, for shapes from one pixel to a long image.
TEST(EncodeGreyPng, DecodesToTheSamePixels) {
  for (auto [width, height] : {std::pair<int64_t, int64_t>{1, 1}, {3, 2}, {5000, 63}}) {
    std::vector<uint8_t> grey(static_cast<size_t>(width * height));
    // The i / 13 term shifts the pattern slowly, so neighbouring rows of the long image differ and
    // a misplaced row is noticed.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 7 + i / 13);
    auto png = EncodeGreyPng(width, height, grey);
    ASSERT_TRUE(png) << png.error().message;
    EXPECT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
    const std::vector<Chunk> parts = chunks(*png);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].type, "IHDR");
    EXPECT_EQ(parts[1].type, "IDAT");
    EXPECT_EQ(parts[2].type, "IEND");
    for (const Chunk& c : parts) EXPECT_TRUE(c.crc_ok) << c.type;
    EXPECT_EQ(bigEndian(parts[0].data, 0), width);
    EXPECT_EQ(bigEndian(parts[0].data, 4), height);
    EXPECT_EQ(parts[0].data.substr(8), std::string("\x08\x00\x00\x00\x00", 5));
    // One filter byte precedes each row: 3 x 2 pixels unpack to 8 bytes.
    std::vector<uint8_t> rows(static_cast<size_t>((width + 1) * height));
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(parts[1].data.data()),
                         parts[1].data.size()),
              Z_OK);
    ASSERT_EQ(size, rows.size());
    for (int64_t y = 0; y < height; ++y) {
      ASSERT_EQ(rows[y * (width + 1)], 0) << "filter of row " << y;
      ASSERT_TRUE(std::equal(grey.begin() + y * width, grey.begin() + (y + 1) * width,
                             rows.begin() + y * (width + 1) + 1))
          << "row " << y;
    }
  }
}

TEST(EncodeGreyPng, RefusesAWrongPixelCount) {
  const std::vector<uint8_t> grey(5);
  // The last pair multiplies to 5, the actual pixel count, so only the check on the signs can
  // refuse it.
  for (auto [width, height] : {std::pair<int64_t, int64_t>{2, 2}, {0, 5}, {5, 0}, {-5, -1}}) {
    auto png = EncodeGreyPng(width, height, grey);
    ASSERT_FALSE(png);
    EXPECT_TRUE(png.error().message.starts_with("png: 5 pixels for ")) << png.error().message;
  }
}

}  // namespace
}  // namespace review
