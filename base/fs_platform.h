// What each platform's file-system code (fs_posix.cpp, fs_windows.cpp) gives
// the code they share (fs.cpp). Not for use outside base/.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/error.h"

namespace base {

// The file's bytes, or nothing when it holds more than limit bytes (by the
// size the system reports before the read or by what the read finds). With
// regular_only, anything but a regular file fails with "read <path>: not a
// regular file" without being waited on.
Result<std::optional<std::string>> ReadWhole(const std::string& path, bool regular_only,
                                             std::size_t limit);

}  // namespace base
