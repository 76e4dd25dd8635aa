#include "train/progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace train {

ProgressLine::ProgressLine() {
#ifdef _WIN32
  terminal_ = _isatty(_fileno(stderr)) != 0;
#else
  terminal_ = isatty(STDERR_FILENO) != 0;
#endif
}

void ProgressLine::Show(const std::string& text) {
  if (!terminal_) return;
  std::string line = "\r";
  line += text;
  if (text.size() < shown_) line.append(shown_ - text.size(), ' ');
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  shown_ = text.size();
}

void ProgressLine::Clear() {
  if (!terminal_ || shown_ == 0) return;
  // Appended, not "\r" + ...: GCC 12 warns falsely (-Wrestrict) on a
  // literal before a temporary string.
  std::string blank = "\r";
  blank.append(shown_, ' ');
  blank += '\r';
  std::fputs(blank.c_str(), stderr);
  std::fflush(stderr);
  shown_ = 0;
}

}  // namespace train
