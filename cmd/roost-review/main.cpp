// roost-review RESULTS.csv: writes a page that shows every image of roost's
// results table cleaned as the network sees it, with where the network found
// its evidence, lets a person confirm or correct each category and exports
// the reviewed table, and the per-folder summary beside the page; with
// -compare OLD it also shows which lines changed category since OLD; with
// -summary FILE only the summary. Everything is reported on standard error.
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/main.h"
#include "base/replace_file.h"
#include "base/stderr.h"
#include "cmd/roost-review/review.h"

namespace {

constexpr char kUsage[] =
    "usage: roost-review [-o page.html] [-images FOLDER] [-weights FILE] [-compare OLD.csv] <results.csv>\n"
    "       roost-review -summary summary.csv <results.csv>\n";

void printUsage() { base::WriteStderr(kUsage); }

int reviewMain(const std::vector<std::string>& args) {
  review::ReviewOptions options;
  std::string summary;
  base::FlagSet flags;
  flags.String("summary", &summary);
  flags.String("o", &options.page);
  flags.String("images", &options.images);
  flags.String("weights", &options.weights);
  flags.String("compare", &options.compare);
  if (auto done = base::ParseOptions(flags, args, kUsage)) return *done;
  if (flags.args().size() != 1) {
    printUsage();
    return 2;
  }
  options.table = flags.args()[0];
  if (!summary.empty() && (flags.Given("o") || flags.Given("images") || flags.Given("weights") ||
                           flags.Given("compare"))) {
    base::WriteStderr("-summary writes only the summary; it takes no -o, -images, -weights or -compare\n");
    printUsage();
    return 2;
  }
  auto status = summary.empty() ? review::Review(options)
                                : review::WriteSummaryOnly(options.table, summary);
  if (!status) {
    base::WriteStderr("roost-review: " + status.error().message + "\n");
    return status.error().Is(base::ErrOutputIsInput) ? 2 : 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return base::RunMain("roost-review", argc, argv, reviewMain); }
