// roost-sort -o FOLDER RESULTS.csv: the table's images in one folder per
// category under FOLDER, keeping their subfolders. Everything is reported on
// standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/stderr.h"
#include "cmd/roost-sort/sort.h"

namespace {

constexpr char kUsage[] =
    "usage: roost-sort -o folder [-images survey-folder] [-files link|copy] <results.csv>\n";

void printUsage() { std::fputs(kUsage, stderr); }

int sortMain(const std::vector<std::string>& args) {
  sort_images::Options options;
  base::FlagSet flags;
  flags.String("o", &options.out);
  flags.String("images", &options.images);
  std::string files = "link";
  flags.String("files", &files);
  switch (flags.Parse(args)) {
    case base::FlagSet::Outcome::kHelp:
      printUsage();
      return 0;
    case base::FlagSet::Outcome::kError:
      std::fprintf(stderr, "%s\n", flags.message().c_str());
      printUsage();
      return 2;
    case base::FlagSet::Outcome::kOk:
      break;
  }
  if (files != "link" && files != "copy") {
    std::fprintf(stderr, "-files: want link or copy, got \"%s\"\n", files.c_str());
    printUsage();
    return 2;
  }
  options.copy = files == "copy";
  if (flags.args().size() != 1 || options.out.empty()) {
    printUsage();
    return 2;
  }
  options.table = flags.args()[0];
  auto outcome = sort_images::SortImages(options);
  if (!outcome) {
    std::fprintf(stderr, "roost-sort: %s\n", outcome.error().message.c_str());
    return 1;
  }
  std::fprintf(stderr, "linked %lld and copied %lld images into %s\n",
               static_cast<long long>(outcome->linked), static_cast<long long>(outcome->copied),
               options.out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  base::SetUpStdio();  // "\n" stays "\n" on Windows too
  return sortMain(std::vector<std::string>(argv + 1, argv + argc));
}
