#ifdef _WIN32
// Run() for Windows: CreateProcessW with standard input from NUL and both
// output pipes read by their own threads, so neither can fill up and stall
// the child.
#include <windows.h>

#include <string>
#include <thread>

#include "base/utf16.h"
#include "tests/support/process.h"

namespace testing_support {
namespace {

// One argument quoted the way the C runtime's parser splits it back apart:
// backslashes are literal unless they precede a quote.
void appendQuoted(std::wstring* line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line->append(arg);
    return;
  }
  line->push_back(L'"');
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"') slashes = slashes * 2 + 1;
    line->append(slashes, L'\\');
    slashes = 0;
    line->push_back(c);
  }
  line->append(slashes * 2, L'\\');
  line->push_back(L'"');
}

void drain(HANDLE pipe, std::string* sink) {
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buf, sizeof buf, &got, nullptr) && got > 0) sink->append(buf, got);
  CloseHandle(pipe);
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  if (argv.empty() || options.as_nobody) return result;
  std::wstring line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line.push_back(L' ');
    appendQuoted(&line, base::Widen(arg));
  }

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return result;
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
    CloseHandle(out_read);
    CloseHandle(out_write);
    return result;
  }
  // Only the child's ends are inherited.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherit, OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION child = {};
  const std::wstring cwd = base::Widen(options.cwd);
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     options.cwd.empty() ? nullptr : cwd.c_str(), &startup, &child);
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    result.status = 127;
    return result;
  }
  std::thread err_reader(drain, err_read, &result.err);
  drain(out_read, &result.out);
  err_reader.join();
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(child.hProcess, &code)) result.status = static_cast<int>(code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return result;
}

// Windows has no setpriv; the cases that need another user skip.
bool CanRunAsNobody() { return false; }

}  // namespace testing_support
#endif
