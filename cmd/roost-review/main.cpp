// roost-review RESULTS.csv: writes a page that shows every image of roost's
// results table cleaned as the network sees it, with where the network found
// its evidence, lets a person confirm or correct each category and exports
// the reviewed table. Everything is reported on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/stderr.h"
#include "cmd/roost-review/review.h"

namespace {

constexpr char kUsage[] =
    "usage: roost-review [-o page.html] [-images FOLDER] [-weights FILE] <results.csv>\n";

void printUsage() { std::fputs(kUsage, stderr); }

int reviewMain(const std::vector<std::string>& args) {
  review::ReviewOptions options;
  base::FlagSet flags;
  flags.String("o", &options.page);
  flags.String("images", &options.images);
  flags.String("weights", &options.weights);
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
  if (flags.args().size() != 1) {
    printUsage();
    return 2;
  }
  options.table = flags.args()[0];
  if (auto status = review::Review(options); !status) {
    std::fprintf(stderr, "roost-review: %s\n", status.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  base::SetUpStdio();  // "\n" stays "\n" on Windows too
  return reviewMain(std::vector<std::string>(argv + 1, argv + argc));
}
