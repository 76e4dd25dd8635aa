// roost-sort -o FOLDER RESULTS.csv: the table's images in one folder per
// category under FOLDER, keeping their subfolders. Everything is reported on
// standard error.
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/main.h"
#include "base/stderr.h"
#include "cmd/roost-sort/sort.h"

namespace {

// Shown for a wrong command line; a table that cannot be read or sorted gets a one-line error from
// sortMain instead.
constexpr char kUsage[] =
    "usage: roost-sort -o folder [-images survey-folder] [-files link|copy] <results.csv>\n";

void printUsage() { base::WriteStderr(kUsage); }

// Gives the exit status: 2 for a wrong command line, 1 when SortImages fails, 0 otherwise. A run
// that leaves out unreadable lines still ends with 0, and only the message tells of them.
int sortMain(const std::vector<std::string>& args) {
  sort_images::Options options;
  base::FlagSet flags;
  flags.String("o", &options.out);
  flags.String("images", &options.images);
  std::string files = "link";
  flags.Choice("files", &files, {"link", "copy"});
  if (auto done = base::ParseOptions(flags, args, kUsage)) return *done;
  options.copy = files == "copy";
  // An empty folder name counts as a missing one, so -o "" and no -o at all both end here.
  if (flags.args().size() != 1 || options.out.empty()) {
    printUsage();
    return 2;
  }
  options.table = flags.args()[0];
  auto outcome = sort_images::SortImages(options);
  if (!outcome) {
    base::WriteStderr("roost-sort: " + outcome.error().message + "\n");
    return 1;
  }
  // Printed even when both counts are 0, as on a rerun with nothing left to do; the two parts
  // below are added only for counts above 0.
  std::string line = "linked " + std::to_string(outcome->linked) + " and copied " +
                     std::to_string(outcome->copied) + " images into " + options.out;
  if (outcome->already > 0) line += "; " + std::to_string(outcome->already) + " were there already";
  if (outcome->not_read > 0) {
    line += "; left out " + std::to_string(outcome->not_read) + " that roost could not read";
  }
  base::WriteStderr(line + "\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return base::RunMain("roost-sort", argc, argv, sortMain); }
