// The parts of fs.h that are the same on every platform, over ReadWhole.
#include "base/fs.h"

#include <utility>

#include "base/fs_platform.h"

namespace base {
namespace {

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1) - 1;

// The bytes of a read without a limit.
Result<std::string> whole(Result<std::optional<std::string>> read) {
  if (!read) return Fail(std::move(read.error()));
  return std::move(**read);
}

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  return whole(ReadWhole(path, false, kNoLimit));
}

Result<std::string> ReadRegularFile(const std::string& path) {
  return whole(ReadWhole(path, true, kNoLimit));
}

Result<std::optional<std::string>> ReadRegularFile(const std::string& path,
                                                   std::size_t max_bytes) {
  return ReadWhole(path, true, max_bytes < kNoLimit ? max_bytes : kNoLimit);
}

}  // namespace base
