// roost-review RESULTS.csv: writes a page that shows every image of roost's
// results table, lets a person correct the categories and exports the
// corrected table, and the per-folder summary beside it; with -summary FILE
// only the summary. Everything is reported on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/stderr.h"
#include "cmd/roost-review/review.h"

namespace {

constexpr char kUsage[] =
    "usage: roost-review [-o page.html] [-weights FILE] <results.csv>\n"
    "       roost-review -summary summary.csv <results.csv>\n";

void printUsage() { std::fputs(kUsage, stderr); }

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
  const std::string& table = flags.args()[0];
  if (!summary.empty() && (!page.empty() || !survey.weights.empty())) {
    std::fputs("-summary writes only the summary; it takes no -o or -weights\n", stderr);
    printUsage();
    return 2;
  }
  if (page.empty()) page = review::DefaultPagePath(table);
  auto status = summary.empty() ? review::Review(table, page, survey)
                                : review::WriteSummaryOnly(table, summary);
  if (!status) {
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
