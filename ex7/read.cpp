// Reading an EX7 bat image from a path, only as far as the decoder needs.
#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "base/fs.h"
#include "ex7/geometry.h"
#include "ex7/image.h"

namespace ex7 {
namespace {

constexpr int64_t kHeadBytes = 1078;  // headers and palette
// Bytes of stored rows read at a time: big enough that the calls cost
// nothing next to the forward pass, small enough to be no memory at all.
constexpr int64_t kBlockBytes = int64_t{1} << 20;

// Width 64: the rows of steps first..last are one run of bytes.
base::Status readW64(base::InputFile& file, const Geometry& geometry,
                     std::vector<uint8_t>& buffer, uint8_t* out) {
  const int64_t block_steps = kBlockBytes / 64;
  for (int64_t first = 0; first < geometry.steps; first += block_steps) {
    const int64_t count = std::min(block_steps, geometry.steps - first);
    const auto span = std::span(buffer.data(), static_cast<size_t>(count * 64));
    if (auto read = file.ReadAt(geometry.offset + (first + 1) * 64, span); !read) return read;
    ExtractW64(buffer.data(), count, out + first * kBins);
  }
  return {};
}

// Height 64: all 64 stored rows in one read when they fit in a block (the
// usual case), else a block of columns from each, then the same transpose as
// for bytes in memory.
base::Status readH64(base::InputFile& file, const Geometry& geometry,
                     std::vector<uint8_t>& buffer, uint8_t* out) {
  if (64 * geometry.stride <= kBlockBytes) {
    const auto span = std::span(buffer.data(), static_cast<size_t>(64 * geometry.stride));
    if (auto read = file.ReadAt(geometry.offset, span); !read) return read;
    ExtractH64(buffer.data() + 1, geometry.stride, geometry.steps, out);
    return {};
  }
  const int64_t block_steps = kBlockBytes / 64;
  for (int64_t first = 0; first < geometry.steps; first += block_steps) {
    const int64_t count = std::min(block_steps, geometry.steps - first);
    for (int64_t row = 0; row < 64; ++row) {
      const auto span = std::span(buffer.data() + row * count, static_cast<size_t>(count));
      const int64_t at = geometry.offset + row * geometry.stride + 1 + first;
      if (auto read = file.ReadAt(at, span); !read) return read;
    }
    ExtractH64(buffer.data(), count, count, out + first * kBins);
  }
  return {};
}

}  // namespace

base::Result<ImageFile> ImageFile::Open(const std::string& path) {
  auto file = base::InputFile::Open(path);
  if (!file) return base::Fail(std::move(file.error()));
  const int64_t length = file->size();
  std::vector<uint8_t> head(static_cast<size_t>(std::clamp<int64_t>(length, 0, kHeadBytes)));
  if (auto read = file->ReadAt(0, head); !read) return base::Fail(std::move(read.error()));
  auto geometry = CheckHeaders(head, length);
  if (!geometry) return base::Fail(std::move(geometry.error()));
  return ImageFile(std::move(*file), std::move(*geometry));
}

base::Result<Image> ImageFile::ReadPixels() {
  Image image;
  image.steps = geometry_.steps;
  image.layout = geometry_.layout;
  std::vector<uint8_t> buffer;
  try {
    image.pixels.resize(static_cast<size_t>(image.steps * kBins));
    buffer.resize(static_cast<size_t>(std::min(kBlockBytes, (image.steps + 4) * 64)));
  } catch (const std::bad_alloc&) {
    return base::Fail(OutOfMemory(image.steps));
  }
  auto read = geometry_.layout == "w64" ? readW64(file_, geometry_, buffer, image.pixels.data())
                                        : readH64(file_, geometry_, buffer, image.pixels.data());
  if (!read) return base::Fail(std::move(read.error()));
  return image;
}

base::Result<Image> Read(const std::string& path) {
  auto file = ImageFile::Open(path);
  if (!file) return base::Fail(std::move(file.error()));
  return file->ReadPixels();
}

}  // namespace ex7
