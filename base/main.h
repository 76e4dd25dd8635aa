// The start of every tool: standard streams set up and the command line
// handed over as UTF-8 texts on every platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/flags.h"

namespace base {

// Calls SetUpStdio and HandleInterrupts (base/interrupt.h), then tool_main
// with the arguments after the program name, and returns its exit status; a
// std::bad_alloc that reaches it is "NAME: out of memory" and status 1. On Windows the arguments are read from
// the system in UTF-16 (the narrow argv is in the ANSI code page, which
// cannot hold every name) and console output is switched to UTF-8; inside,
// every text is UTF-8. Should the command line be unreadable, it prints
// "NAME: cannot read the command line" and returns 1.
int RunMain(std::string_view name, int argc, char** argv,
            int (*tool_main)(const std::vector<std::string>& args));

// Parses a tool's options the way every tool answers them: for -h or -help
// it writes usage to standard error and gives 0; for a refused option, the
// refusal's line and then usage, and gives 2. Nothing (the tool goes on)
// when the options were read.
std::optional<int> ParseOptions(FlagSet& flags, const std::vector<std::string>& args,
                                std::string_view usage);

}  // namespace base
