#include "tests/support/system_error.h"

#ifdef _WIN32
#include <windows.h>

#include "base/utf16.h"
#else
#include <sys/stat.h>
#endif

namespace testing_support {

#ifdef _WIN32
namespace {

// As the file calls word it: English where the system has it, without the
// line end and the full stop, lower-cased.
std::string reason(DWORD err) {
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t buf[512];
  DWORD n = FormatMessageW(flags, nullptr, err, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                           buf, 512, nullptr);
  if (n == 0) n = FormatMessageW(flags, nullptr, err, 0, buf, 512, nullptr);
  while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ' ||
                   buf[n - 1] == L'.')) {
    --n;
  }
  std::string text = base::Narrow(std::wstring_view(buf, n));
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string FileNotFound() { return reason(ERROR_FILE_NOT_FOUND); }
std::string PathNotFound() { return reason(ERROR_PATH_NOT_FOUND); }
std::string DiskFull() { return reason(ERROR_DISK_FULL); }

std::string FullDevice() {
  // Wine passes the name on to Linux; real Windows has no such device.
  HANDLE h = CreateFileW(L"/dev/full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  CloseHandle(h);
  return "/dev/full";
}
#else
std::string FileNotFound() { return "no such file or directory"; }
std::string PathNotFound() { return "no such file or directory"; }
std::string DiskFull() { return "no space left on device"; }

std::string FullDevice() { return "/dev/full"; }
#endif

}  // namespace testing_support
