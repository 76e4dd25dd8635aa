// roost-review RESULTS.csv: writes a page that shows every image of roost's
// results table, lets a person correct the categories and exports the
// corrected table. Everything is reported on standard error.
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/main.h"
#include "base/replace_file.h"
#include "base/stderr.h"
#include "cmd/roost-review/review.h"

namespace {

constexpr char kUsage[] = "usage: roost-review [-o page.html] <results.csv>\n";

void printUsage() { base::WriteStderr(kUsage); }

int reviewMain(const std::vector<std::string>& args) {
  std::string page;
  base::FlagSet flags;
  flags.String("o", &page);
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
  const std::string& table = flags.args()[0];
  if (page.empty()) page = review::DefaultPagePath(table);
  if (auto status = review::Review(table, page); !status) {
    base::WriteStderr("roost-review: " + status.error().message + "\n");
    return status.error().Is(base::ErrOutputIsInput) ? 2 : 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return base::RunMain("roost-review", argc, argv, reviewMain); }
