#include "base/main.h"

#include <new>

#include "base/interrupt.h"
#include "base/stderr.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "base/utf16.h"
#endif

namespace base {

std::optional<int> ParseOptions(FlagSet& flags, const std::vector<std::string>& args,
                                std::string_view usage) {
  switch (flags.Parse(args)) {
    case FlagSet::Outcome::kHelp:
      WriteStderr(std::string(usage));
      return 0;
    case FlagSet::Outcome::kError:
      WriteStderr(flags.message() + "\n" + std::string(usage));
      return 2;
    case FlagSet::Outcome::kOk:
      break;
  }
  return std::nullopt;
}

namespace {

// Past the tool's own checks, an allocation that fails anywhere ends the
// tool with a line instead of an abort; outputs being written are removed
// on the way out, as on any failure.
int guarded(std::string_view name, int (*tool_main)(const std::vector<std::string>& args),
            const std::vector<std::string>& args) {
  try {
    return tool_main(args);
  } catch (const std::bad_alloc&) {
    WriteStderr(std::string(name) + ": out of memory\n");
    return 1;
  }
}

}  // namespace

#ifdef _WIN32

int RunMain(std::string_view name, int, char**,
            int (*tool_main)(const std::vector<std::string>& args)) {
  SetUpStdio();
  HandleInterrupts();
  // Standard output on a console shows UTF-8 bytes as the characters they
  // encode; standard error goes through WriteStderr's wide call.
  SetConsoleOutputCP(CP_UTF8);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) {
    WriteStderr(std::string(name) + ": cannot read the command line\n");
    return 1;
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
  LocalFree(argv);
  return guarded(name, tool_main, args);
}

#else

int RunMain(std::string_view name, int argc, char** argv,
            int (*tool_main)(const std::vector<std::string>& args)) {
  SetUpStdio();
  HandleInterrupts();
  if (argc < 1) return guarded(name, tool_main, {});
  return guarded(name, tool_main, std::vector<std::string>(argv + 1, argv + argc));
}

#endif

}  // namespace base
