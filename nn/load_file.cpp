/*
 * Reads a weights file's bytes within the size limit and passes them to Load for decoding.
 */
#include "nn/load_file.h"

#include <cstdint>
#include <span>
#include <utility>

#include "base/fs.h"

namespace nn {

base::Result<std::string> ReadWeightsFile(const std::string& path) {
  auto bytes = base::ReadRegularFile(path, kMaxWeightsFileBytes);
  if (!bytes) return base::Fail(std::move(bytes.error()));
  // The outer result carries a read failure; an empty inner one means the file exceeds the limit.
  if (!*bytes) return base::Fail("weights: " + path + " is larger than 256 MiB");
  return std::move(**bytes);
}

base::Result<Model> LoadFile(const std::string& path) {
  auto bytes = ReadWeightsFile(path);
  if (!bytes) return base::Fail(std::move(bytes.error()));
  return Load(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
}

}  // namespace nn
