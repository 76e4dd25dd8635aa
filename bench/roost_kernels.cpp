// roost_kernels SET [roost's options and folder]: roost itself with the
// forward pass's kernel set forced to SET (baseline, avx2 or avx512), for
// timing each set and for checking that every set writes the same table.
// Only a benchmark tool: roost picks the widest set the machine runs, and
// the set changes no output, only the speed.
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/main.h"
#include "base/path.h"
#include "base/stderr.h"
#include "cmd/roost/run.h"
#include "nn/kernels.h"

namespace {

constexpr char kUsage[] =
    "usage: roost_kernels baseline|avx2|avx512 [-o results.csv] [-weights FILE] <folder>\n";

int kernelsMain(const std::vector<std::string>& args) {
  if (args.empty()) {
    base::WriteStderr(kUsage);
    return 2;
  }
  const nn::KernelSet* set = nn::UsableKernels(args[0].c_str());
  if (set == nullptr) {
    base::WriteStderr("roost_kernels: the " + args[0] + " kernels do not run here\n");
    return 2;
  }
  nn::ForceKernels(set);
  std::string results, weights;
  base::FlagSet flags;
  flags.String("o", &results);
  flags.String("weights", &weights);
  if (auto done = base::ParseOptions(flags, {args.begin() + 1, args.end()}, kUsage)) return *done;
  if (flags.args().size() != 1) {
    base::WriteStderr(kUsage);
    return 2;
  }
  const std::string& folder = flags.args()[0];
  if (results.empty()) results = base::Join(folder, "roost_v2_results.csv");
  if (auto status = roost::run(folder, results, weights); !status) {
    base::WriteStderr("roost_kernels: " + status.error().message + "\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return base::RunMain("roost_kernels", argc, argv, kernelsMain); }
