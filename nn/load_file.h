// Loading a weights file from disk: the one way every tool reads one.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "nn/model.h"

namespace nn {

// The largest weights file read: far above any model the forward pass is
// made for (the default model is about 250 KB), and low enough that reading
// one cannot exhaust the memory.
inline constexpr std::size_t kMaxWeightsFileBytes = std::size_t{256} << 20;

// The bytes of a weights file (or of anything else read in its place, such
// as a training template). Only a regular file is read, so that a FIFO or a
// device such as /dev/zero is refused at once ("read PATH: not a regular
// file"); other read failures are the file system's ("open PATH: ...",
// "read PATH: is a directory"); a file of more than kMaxWeightsFileBytes is
// refused with "weights: PATH is larger than 256 MiB" without being read.
base::Result<std::string> ReadWeightsFile(const std::string& path);

// ReadWeightsFile, then Load over the bytes; either's error unchanged.
base::Result<Model> LoadFile(const std::string& path);

}  // namespace nn
