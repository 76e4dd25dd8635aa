#include "base/stderr.h"

#include <cstdio>

#ifndef _WIN32
#include <csignal>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "base/utf16.h"
#endif

namespace base {

#ifdef _WIN32

namespace {

// A console handle, or null when standard error is redirected.
HANDLE console() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  return handle;
}

}  // namespace

void WriteStderr(std::string_view text) {
  HANDLE handle = console();
  if (handle == nullptr) {
    // The C library may buffer standard error when it is a file; a message
    // must be out before whatever comes next, standard output included. A
    // failed write (a closed pipe) costs only the message.
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    (void)std::fflush(stderr);
    std::clearerr(stderr);
    return;
  }
  // Whatever went through stdio first must come out first.
  std::fflush(stderr);
  std::wstring wide = Widen(text);
  const wchar_t* p = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    // Consoles take at most a few thousand units in one call; a surrogate
    // pair is never split between two.
    DWORD want = left < 8192 ? static_cast<DWORD>(left) : 8192;
    if (want < left && p[want - 1] >= 0xD800 && p[want - 1] <= 0xDBFF) --want;
    DWORD wrote = 0;
    if (!WriteConsoleW(handle, p, want, &wrote, nullptr) || wrote == 0) return;
    p += wrote;
    left -= wrote;
  }
}

void SetUpStdio() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

#else

// A failed write (a closed pipe, a full disk) is dropped: what went to
// standard error is never worth the table, the weights or the page.
void WriteStderr(std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stderr);
  std::clearerr(stderr);
}

// With SIGPIPE ignored, a reader of standard error that goes away (`| head`)
// makes the writes fail with EPIPE instead of killing the program before
// its outputs are in place.
void SetUpStdio() { std::signal(SIGPIPE, SIG_IGN); }

#endif

}  // namespace base
