// Standard error for text that is UTF-8.
#pragma once

#include <string_view>

namespace base {

// Writes text to standard error. On a Windows console it is shown through
// the console's wide-character call so that any name displays; everywhere
// else (a file, a pipe, Linux) the bytes go out unchanged. A failed write is
// ignored.
void WriteStderr(std::string_view text);

// Call once at start-up: on Windows, standard output and standard error are
// switched to binary so that "\n" is not widened to "\r\n"; elsewhere SIGPIPE
// is ignored, so that a closed pipe on standard error costs only the
// messages. (Windows has no such signal: a write to a closed pipe fails.)
void SetUpStdio();

}  // namespace base
