// A fixed-size write buffer in front of an OutputFile that keeps the first
// write failure and refuses everything after it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fs.h"

namespace base {

class BufferedWriter {
 public:
  explicit BufferedWriter(OutputFile* file, std::size_t size = 4096);

  // Failures surface at the next Flush (or from error()).
  void Write(std::string_view data);
  Status Flush();
  const std::optional<Error>& error() const { return error_; }

 private:
  OutputFile* file_;
  std::size_t size_;
  std::string buffer_;
  std::optional<Error> error_;
};

}  // namespace base
