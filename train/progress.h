// A progress line on standard error, rewritten in place, for runs that take
// minutes; shown only when standard error is a terminal, so logs and pipes
// get the epoch lines alone.
#pragma once

#include <string>

namespace train {

class ProgressLine {
 public:
  ProgressLine();  // looks once whether standard error is a terminal

  // Replaces the line with text (shown only on a terminal).
  void Show(const std::string& text);
  // Blanks the line, so that the next message starts on a clean one.
  void Clear();

 private:
  bool terminal_ = false;
  size_t shown_ = 0;  // characters on the line now
};

}  // namespace train
