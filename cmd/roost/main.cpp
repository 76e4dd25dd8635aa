// roost FOLDER: classifies every EX7 bat image below FOLDER and writes the
// results table. Everything is reported on standard error.
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/path.h"
#include "base/replace_file.h"
#include "base/stderr.h"
#include "cmd/roost/run.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "base/utf16.h"
#endif

namespace {

constexpr char kUsage[] = "usage: roost [-o results.csv] <folder>\n";

void printUsage() { base::WriteStderr(kUsage); }

int roostMain(const std::vector<std::string>& args) {
  std::string results, weights;
  base::FlagSet flags;
  flags.String("o", &results);
  flags.String("weights", &weights);
  switch (flags.Parse(args)) {
    case base::FlagSet::Outcome::kHelp:
      printUsage();
      return 0;
    case base::FlagSet::Outcome::kError:
      base::WriteStderr(flags.message() + "\n");
      printUsage();
      return 2;
    case base::FlagSet::Outcome::kOk:
      break;
  }
  if (flags.args().size() != 1) {
    printUsage();
    return 2;
  }
  const std::string& folder = flags.args()[0];
  if (results.empty()) results = base::Join(folder, "roost_v2_results.csv");
  if (auto status = roost::run(folder, results, weights); !status) {
    base::WriteStderr("roost: " + status.error().message + "\n");
    return status.error().Is(base::ErrOutputIsInput) ? 2 : 1;
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
// Windows hands over the command line in UTF-16 (the narrow argv is in the
// ANSI code page, which cannot hold every name); inside, every text is UTF-8.
int main() {
  base::SetUpStdio();
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) {
    base::WriteStderr("roost: cannot read the command line\n");
    return 1;
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(base::Narrow(argv[i]));
  LocalFree(argv);
  return roostMain(args);
}
#else
int main(int argc, char** argv) {
  base::SetUpStdio();
  return roostMain(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
