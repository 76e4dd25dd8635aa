// The pieces of decoding shared by Decode (bytes in memory) and ImageFile
// (bytes read from a file as they are needed).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/error.h"

namespace ex7 {

// Where an accepted image keeps the pixel rows it uses.
struct Geometry {
  int64_t steps = 0;
  std::string layout;  // "w64" or "h64"
  int64_t offset = 0;  // of stored row 0
  int64_t stride = 0;  // bytes per stored row
};

// Every check of the headers, the palette and the file's length; head is the
// file's first min(length, 1078) bytes (the headers and the palette).
base::Result<Geometry> CheckHeaders(std::span<const uint8_t> head, int64_t length);

// Width 64: `steps` stored rows of 64 bytes from the one of step 0; bins
// are columns 0..62.
void ExtractW64(const uint8_t* first_step_row, int64_t steps, uint8_t* out);

// Height 64: rows points at the byte of step 0 (column 1) in stored row 0,
// stored rows lie stride bytes apart; bin j of step s is stored row 63 - j.
void ExtractH64(const uint8_t* rows, int64_t stride, int64_t steps, uint8_t* out);

// The error of a pixel array that cannot be allocated (ErrOutOfMemory).
base::Error OutOfMemory(int64_t steps);

}  // namespace ex7
