// Validating an EX7 bat bitmap and extracting its steps x 63 pixel bytes.
#include <algorithm>
#include <new>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ex7/geometry.h"
#include "ex7/image.h"

namespace ex7 {

namespace {

constexpr std::string_view kNotEX7 = "not an EX7 bat bmp: ";

constexpr int64_t kHeaderBytes = 54;   // file header 14 + info header 40
constexpr int64_t kPaletteEnd = 1078;  // 54 + 256 entries of 4 bytes

std::string text(int64_t value) { return std::to_string(value); }
std::string text(const std::string& value) { return value; }

// The detail after "not an EX7 bat bmp: ": each "%d" or "%v" of format takes
// the next argument in turn.
template <class... Args>
base::Error refuse(std::string_view format, const Args&... args) {
  const std::string parts[] = {text(args)...};
  std::string detail;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && next < std::size(parts) &&
        (format[i + 1] == 'd' || format[i + 1] == 'v')) {
      detail += parts[next++];
      ++i;
    } else {
      detail += format[i];
    }
  }
  return base::Error{std::string(kNotEX7) + detail};
}

// Little-endian fields; callers have checked that the header is present.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t i32(const uint8_t* p) { return static_cast<int32_t>(u32(p)); }

// The first palette entry that is not inverted grey, as a refusal; a byte
// beyond the end of the file counts as 0 and is never touched.
base::Status checkPalette(std::span<const uint8_t> bytes) {
  const int64_t len = static_cast<int64_t>(bytes.size());
  for (int64_t i = 0; i < 256; ++i) {
    uint8_t bgr[3];
    bool ok = true;
    for (int64_t k = 0; k < 3; ++k) {
      const int64_t at = kHeaderBytes + 4 * i + k;
      bgr[k] = at < len ? bytes[static_cast<size_t>(at)] : 0;
      ok = ok && bgr[k] == 255 - i;
    }
    if (!ok) {
      std::string entry = "[";
      for (int k = 0; k < 3; ++k) {
        if (k > 0) entry += ' ';
        entry += text(bgr[k]);
      }
      entry += ']';
      return std::unexpected(
          refuse("palette entry %d is %v, want inverted grey %d", i, entry, 255 - i));
    }
  }
  return {};
}

}  // namespace

base::Result<Geometry> CheckHeaders(std::span<const uint8_t> head, int64_t length) {
  const uint8_t* b = head.data();
  if (length < kHeaderBytes || static_cast<int64_t>(head.size()) < kHeaderBytes || b[0] != 'B' ||
      b[1] != 'M') {
    return base::Fail(refuse("no BM header (%d bytes)", length));
  }
  const uint32_t offset = u32(b + 10);
  const uint32_t info = u32(b + 14);
  const int32_t width = i32(b + 18);
  const int32_t height = i32(b + 22);
  const uint16_t planes = u16(b + 26);
  const uint16_t bpp = u16(b + 28);
  const uint32_t compression = u32(b + 30);
  const uint32_t colours = u32(b + 46);

  if (info != 40) return base::Fail(refuse("info header %d, want 40", info));
  if (planes != 1 || bpp != 8 || compression != 0) {
    return base::Fail(
        refuse("planes %d bpp %d compression %d, want 1/8/0", planes, bpp, compression));
  }
  if (colours != 0 && colours != 256) {
    return base::Fail(refuse("%d palette entries, want 256", colours));
  }
  if (height <= 0) return base::Fail(refuse("height %d: top-down or empty bmp", height));
  if (offset < kPaletteEnd) {
    return base::Fail(refuse("pixel offset %d leaves no room for the palette", offset));
  }
  // The palette lies below kPaletteEnd, so head holds every byte of it that
  // the file has.
  const int64_t in_head = std::min<int64_t>(length, static_cast<int64_t>(head.size()));
  if (auto palette = checkPalette(head.first(static_cast<size_t>(in_head))); !palette) {
    return base::Fail(palette.error());
  }

  // 64-bit throughout: |height x stride| < 2^62, so nothing overflows.
  const int64_t stride = (static_cast<int64_t>(width) + 3) & ~int64_t{3};
  const int64_t need = static_cast<int64_t>(height) * stride + static_cast<int64_t>(offset);
  if (length < need) return base::Fail(refuse("truncated: %d bytes, need %d", length, need));

  // Both layouts have stride >= 4 and height >= 1, so offset <= need <= length
  // and every byte the extraction touches lies below need.
  Geometry geometry;
  geometry.offset = offset;
  geometry.stride = stride;
  if (width == 64 && height >= 2) {
    geometry.steps = height - 1;
    geometry.layout = "w64";
  } else if (height == 64 && width >= 2) {
    geometry.steps = width - 1;
    geometry.layout = "h64";
  } else {
    return base::Fail(refuse("size %dx%d: neither dimension is 64", width, height));
  }
  return geometry;
}

void ExtractW64(const uint8_t* first_step_row, int64_t steps, uint8_t* out) {
  for (int64_t s = 0; s < steps; ++s) {
    std::copy_n(first_step_row + s * 64, kBins, out + s * kBins);
  }
}

// A transpose, done in blocks of steps so the block of output being
// scattered into stays in cache while each stored row is read once per block.
void ExtractH64(const uint8_t* rows, int64_t stride, int64_t steps, uint8_t* out) {
  constexpr int64_t kBlock = 256;
  for (int64_t first = 0; first < steps; first += kBlock) {
    const int64_t last = std::min(steps, first + kBlock);
    for (int64_t j = 0; j < kBins; ++j) {
      const uint8_t* row = rows + (63 - j) * stride;
      uint8_t* bin = out + j;
      for (int64_t s = first; s < last; ++s) bin[s * kBins] = row[s];
    }
  }
}

base::Result<Image> Decode(std::span<const uint8_t> bytes) {
  const int64_t length = static_cast<int64_t>(bytes.size());
  auto geometry = CheckHeaders(bytes.first(std::min<size_t>(bytes.size(), kPaletteEnd)), length);
  if (!geometry) return base::Fail(std::move(geometry.error()));
  Image image;
  image.steps = geometry->steps;
  image.layout = geometry->layout;
  try {
    image.pixels.resize(static_cast<size_t>(image.steps * kBins));
  } catch (const std::bad_alloc&) {
    return base::Fail(OutOfMemory(image.steps));
  }
  const uint8_t* rows = bytes.data() + geometry->offset;
  if (geometry->layout == "w64") {
    ExtractW64(rows + 64, image.steps, image.pixels.data());
  } else {
    ExtractH64(rows + 1, geometry->stride, image.steps, image.pixels.data());
  }
  return image;
}

const base::Sentinel ErrOutOfMemory{"out of memory"};

base::Error OutOfMemory(int64_t steps) {
  return base::Error{std::string(ErrOutOfMemory.message) + " for an image of " +
                         std::to_string(steps) + " time steps",
                     &ErrOutOfMemory};
}

base::Error NamingFile(const std::string& path, base::Error error) {
  if (error.message.starts_with(kNotEX7) || error.Is(ErrOutOfMemory)) {
    error.message = path + ": " + error.message;
  }
  return error;
}

}  // namespace ex7
