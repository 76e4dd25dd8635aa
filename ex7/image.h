// EX7 bat images: uncompressed 8-bit bitmaps of a spectrogram, 64 pixels on
// the frequency side, with an inverted grey palette (index i is grey 255 - i).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/fs.h"
#include "ex7/geometry.h"

namespace ex7 {

// Frequency bins of a decoded image: of the 64 pixels on the frequency side,
// the decoder keeps 63 (see geometry.h). Every stage after it works on
// steps x kBins bytes.
inline constexpr int64_t kBins = 63;

// A pixel array that could not be allocated: "out of memory for an image of
// N time steps".
extern const base::Sentinel ErrOutOfMemory;

// The error of Read or ImageFile with the file's path in front of the
// messages that do not name it already (refusals, out of memory), as
// "<path>: not an EX7 bat bmp: ...", for tools that report one file's
// failure on its own line.
base::Error NamingFile(const std::string& path, base::Error error);

struct Image {
  int64_t steps = 0;            // time steps, at least 1
  std::vector<uint8_t> pixels;  // steps x 63 bytes, bin 0 first in each step
  std::string layout;           // "w64" or "h64"
};

// Validates the bytes as an EX7 bat image and extracts its pixels. Never
// reads outside the bytes, whatever the header claims. Every refusal starts
// with "not an EX7 bat bmp: "; Read's read failures do not.
base::Result<Image> Decode(std::span<const uint8_t> bytes);

// An image file whose headers and palette have been checked and whose pixel
// rows have not been read yet, so that a caller learns the size of the pixel
// array before it is made. Only the headers, the palette and the rows the
// layout uses are ever read; the file's length is the file system's. Results
// and messages are those of Decode on the whole file. Not for use by several
// threads at once.
class ImageFile {
 public:
  // A read failure is returned unchanged, a refusal as Decode gives it.
  static base::Result<ImageFile> Open(const std::string& path);
  int64_t steps() const { return geometry_.steps; }
  // The pixels, read a block of about 1 MiB at a time; an array that cannot
  // be allocated is the error "out of memory for an image of N time steps".
  base::Result<Image> ReadPixels();

 private:
  ImageFile(base::InputFile file, Geometry geometry)
      : file_(std::move(file)), geometry_(std::move(geometry)) {}
  base::InputFile file_;
  Geometry geometry_;
};

// ImageFile::Open, then ReadPixels.
base::Result<Image> Read(const std::string& path);

// Subtracts from every bin its median over the steps (the lower middle value
// for an even count), clamping at 0. Returns a new array.
std::vector<uint8_t> Normalise(int64_t steps, std::span<const uint8_t> pixels);

}  // namespace ex7
