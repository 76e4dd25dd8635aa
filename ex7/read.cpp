// Reading an EX7 bat image from a path.
#include <cstdint>
#include <span>
#include <string>

#include "base/fs.h"
#include "ex7/image.h"

namespace ex7 {

base::Result<Image> Read(const std::string& path) {
  auto bytes = base::ReadRegularFile(path);
  if (!bytes) return base::Fail(std::move(bytes.error()));
  const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
  return Decode(std::span<const uint8_t>(data, bytes->size()));
}

}  // namespace ex7
