// Any bytes through ex7::Decode: it must never read outside them, and it
// must agree, on the verdict, the message and every pixel, with a second
// decoder written here as plainly as the format allows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "ex7/image.h"

namespace {

// Little-endian. Each byte is widened before its shift, because a byte of 0x80 or more shifted by
// 24 would not fit a signed int. The caller must have checked that four bytes are there.
uint32_t u32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct Plain {
  std::string detail;  // empty when accepted
  ex7::Image image;
};

Plain refuse(std::string detail) { return Plain{std::move(detail), {}}; }

// The order of the checks is part of the contract: a file with several faults is refused for the
// first one found, and the harness compares that message with Decode's.
Plain plainDecode(const uint8_t* d, std::size_t n) {
  using std::to_string;
  const int64_t len = static_cast<int64_t>(n);
  // The length is tested first, so an empty input is never indexed. 54 bytes cover every header
  // field read below, the last of which ends at byte 49.
  if (n < 54 || d[0] != 'B' || d[1] != 'M')
    return refuse("no BM header (" + to_string(len) + " bytes)");
  if (u32(d + 14) != 40) return refuse("info header " + to_string(u32(d + 14)) + ", want 40");
  const uint16_t planes = u16(d + 26), bpp = u16(d + 28);
  const uint32_t compression = u32(d + 30);
  if (planes != 1 || bpp != 8 || compression != 0)
    return refuse("planes " + to_string(planes) + " bpp " + to_string(bpp) + " compression " +
                  to_string(compression) + ", want 1/8/0");
  const uint32_t colours = u32(d + 46);
  if (colours != 0 && colours != 256)
    return refuse(to_string(colours) + " palette entries, want 256");
  // Both sizes are stored as 32 bits and read as signed, so 0xFFFFFFC0 is -64. A negative width is
  // not refused until the size check at the end.
  const int32_t width = static_cast<int32_t>(u32(d + 18));
  const int32_t height = static_cast<int32_t>(u32(d + 22));
  if (height <= 0) return refuse("height " + to_string(height) + ": top-down or empty bmp");
  const uint32_t offset = u32(d + 10);
  // 1078 is 54 header bytes plus 256 palette entries of 4 bytes.
  if (offset < 1078)
    return refuse("pixel offset " + to_string(offset) + " leaves no room for the palette");
  for (int i = 0; i < 256; ++i) {
    int bgr[3];
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      const std::size_t at = 54 + 4 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k);
      // Bytes past the end count as 0, so a file cut inside the palette is normally refused for
      // its first wrong entry. Entry 255 wants zeros: a file of 1074 bytes, which lacks just that
      // entry, passes here and is left to the later checks. The fourth byte of an entry is not
      // looked at.
      bgr[k] = at < n ? d[at] : 0;
      ok = ok && bgr[k] == 255 - i;
    }
    if (!ok)
      return refuse("palette entry " + to_string(i) + " is [" + to_string(bgr[0]) + " " +
                    to_string(bgr[1]) + " " + to_string(bgr[2]) + "], want inverted grey " +
                    to_string(255 - i));
  }
  // Rows are padded to a multiple of 4: width 65 gives 68. The sum is done in 64 bits because a
  // width near the 32-bit limit would overflow, and the product below stays under 2^63.
  const int64_t stride = (int64_t{width} + 3) & ~int64_t{3};
  const int64_t need = int64_t{height} * stride + int64_t{offset};
  if (len < need) return refuse("truncated: " + to_string(len) + " bytes, need " + to_string(need));
  // Does no bounds check of its own; it relies on the truncation check above and on the loops
  // staying within width and height.
  auto pixel = [&](int64_t row, int64_t col) { return d[offset + row * stride + col]; };
  Plain out;
  // A 64x64 image meets both conditions and counts as w64, since this branch comes first. Stored
  // row 0 and column 63 are not used, which leaves height - 1 steps of 63 bins.
  if (width == 64 && height >= 2) {
    out.image.layout = "w64";
    out.image.steps = height - 1;
    for (int64_t s = 0; s < out.image.steps; ++s)
      for (int j = 0; j < 63; ++j) out.image.pixels.push_back(pixel(s + 1, j));
  } else if (height == 64 && width >= 2) {
    out.image.layout = "h64";
    out.image.steps = width - 1;
    // Here time runs along the columns and column 0 is skipped. Bin 0 comes from stored row 63 and
    // bin 62 from row 1, so row 0 is not used.
    for (int64_t s = 0; s < out.image.steps; ++s)
      for (int j = 0; j < 63; ++j) out.image.pixels.push_back(pixel(63 - j, s + 1));
  } else {
    return refuse("size " + to_string(width) + "x" + to_string(height) +
                  ": neither dimension is 64");
  }
  return out;
}

// Aborting is what makes the fuzzer report the input and keep it.
[[noreturn]] void fail(const char* what, const std::string& got, const std::string& want) {
  std::fprintf(stderr, "decode_fuzz: %s\n  got:  %s\n  want: %s\n", what, got.c_str(),
               want.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  auto got = ex7::Decode(std::span<const uint8_t>(data, size));
  const Plain want = plainDecode(data, size);
  if (!want.detail.empty()) {
    if (got) fail("accepted a file to refuse", got->layout, want.detail);
    const std::string message = "not an EX7 bat bmp: " + want.detail;
    if (got.error().message != message) fail("refusal message", got.error().message, message);
    return 0;
  }
  if (!got) fail("refused a valid file", got.error().message, want.image.layout);
  if (got->layout != want.image.layout) fail("layout", got->layout, want.image.layout);
  if (got->steps != want.image.steps)
    fail("steps", std::to_string(got->steps), std::to_string(want.image.steps));
  if (got->pixels != want.image.pixels) fail("pixels", "differ", "the stored rows");
  // Background removal only lowers values and keeps the shape.
  const auto flat = ex7::Normalise(got->steps, got->pixels);
  // The sizes must agree before the loop, which indexes both arrays by the length of flat.
  if (flat.size() != got->pixels.size())
    fail("normalised size", std::to_string(flat.size()), std::to_string(got->pixels.size()));
  for (std::size_t i = 0; i < flat.size(); ++i)
    if (flat[i] > got->pixels[i])
      fail("normalise raised a value", std::to_string(flat[i]), "at most the input");
  return 0;
}
