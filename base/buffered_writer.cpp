#include "base/buffered_writer.h"

namespace base {

BufferedWriter::BufferedWriter(OutputFile* file, std::size_t size) : file_(file), size_(size) {
  buffer_.reserve(size_);
}

void BufferedWriter::Write(std::string_view data) {
  while (!error_ && data.size() > size_ - buffer_.size()) {
    if (buffer_.empty()) {
      // Nothing is waiting and the data would not fit anyway: copying it
      // through the buffer would only cost time.
      if (auto written = file_->Write(data); !written) error_ = written.error();
      return;
    }
    std::size_t room = size_ - buffer_.size();
    buffer_.append(data.substr(0, room));
    data.remove_prefix(room);
    (void)Flush();
  }
  if (error_) return;
  buffer_.append(data);
}

Status BufferedWriter::Flush() {
  if (error_) return Fail(*error_);
  if (buffer_.empty()) return {};
  auto written = file_->Write(buffer_);
  if (!written) {
    error_ = written.error();
    return Fail(*error_);
  }
  buffer_.clear();
  return {};
}

}  // namespace base
