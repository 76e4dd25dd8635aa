// roost-review RESULTS.csv: writes a page that shows every image of roost's
// results table, lets a person correct the categories and exports the
// corrected table, and the per-folder summary beside it; with -summary FILE
// only the summary. Everything is reported on standard error.
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/main.h"
#include "base/replace_file.h"
#include "base/stderr.h"
#include "cmd/roost-review/review.h"

namespace {

constexpr char kUsage[] =
    "usage: roost-review [-o page.html] [-weights FILE] <results.csv>\n"
    "       roost-review -summary summary.csv <results.csv>\n";

void printUsage() { base::WriteStderr(kUsage); }

int reviewMain(const std::vector<std::string>& args) {
  std::string page, summary;
  review::SurveyOptions survey;
  base::FlagSet flags;
  flags.String("o", &page);
  flags.String("summary", &summary);
  flags.String("weights", &survey.weights);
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
  if (!summary.empty() && (!page.empty() || !survey.weights.empty())) {
    base::WriteStderr("-summary writes only the summary; it takes no -o or -weights\n");
    printUsage();
    return 2;
  }
  if (page.empty()) page = review::DefaultPagePath(table);
  auto status = summary.empty() ? review::Review(table, page, survey)
                                : review::WriteSummaryOnly(table, summary);
  if (!status) {
    base::WriteStderr("roost-review: " + status.error().message + "\n");
    return status.error().Is(base::ErrOutputIsInput) ? 2 : 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return base::RunMain("roost-review", argc, argv, reviewMain); }
