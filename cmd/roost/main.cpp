// roost FOLDER: classifies every EX7 bat image below FOLDER and writes the
// results table. Everything is reported on standard error.
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/main.h"
#include "base/path.h"
#include "base/replace_file.h"
#include "base/stderr.h"
#include "cmd/roost/run.h"

namespace {

constexpr char kUsage[] = "usage: roost [-o results.csv] <folder>\n";

void printUsage() { base::WriteStderr(kUsage); }

// Returns the exit status: 0 when the run succeeds, 2 for a wrong count of arguments or an output
// that would overwrite an input, and 1 for other failures of the run.
int roostMain(const std::vector<std::string>& args) {
  std::string results, weights;
  base::FlagSet flags;
  flags.String("o", &results);
  flags.String("weights", &weights);
  // A value here ends the program with that status before the folder is looked at.
  if (auto done = base::ParseOptions(flags, args, kUsage)) return *done;
  if (flags.args().size() != 1) {
    printUsage();
    return 2;
  }
  const std::string& folder = flags.args()[0];
  // Waits until the arguments are parsed, since the default lies inside the folder.
  if (results.empty()) results = base::Join(folder, "roost_v2_results.csv");
  if (auto status = roost::run(folder, results, weights); !status) {
    base::WriteStderr("roost: " + status.error().message + "\n");
    return status.error().Is(base::ErrOutputIsInput) ? 2 : 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return base::RunMain("roost", argc, argv, roostMain); }
