// PNG files of grey images, for the review page's cleaned spectrograms. The
// pixels are compressed by zlib; only the chunk framing is written here.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/error.h"

namespace review {

// An 8-bit greyscale PNG of width x height pixels, grey holding the rows top
// first. Fails only when zlib does ("png: ...").
base::Result<std::string> EncodeGreyPng(int64_t width, int64_t height,
                                        std::span<const uint8_t> grey);

}  // namespace review
