/*
 * Turns probabilities into verdicts: band places one against its pair of thresholds, batCall
 * merges three verdicts, and Text gives the wording.
 */
#include "results/verdict.h"

namespace results {

std::string_view Text(Verdict verdict) {
  switch (verdict) {
    case Verdict::kYes:
      return "Yes";
    case Verdict::kNo:
      return "No";
    case Verdict::kPossible:
      break;
  }
  return "Possible";
}

Verdict band(float p, std::array<float, 2> no_yes) {
  // Tested first, so 0.5 against [0.5, 0.5] is Yes. A NaN fails both comparisons and ends as
  // Possible.
  if (p >= no_yes[1]) return Verdict::kYes;
  if (p < no_yes[0]) return Verdict::kNo;
  return Verdict::kPossible;
}

Verdict batCall(Verdict lt, Verdict st, Verdict bat) {
  if (lt == Verdict::kYes || st == Verdict::kYes || bat == Verdict::kYes) return Verdict::kYes;
  if (lt == Verdict::kNo && st == Verdict::kNo && bat == Verdict::kNo) return Verdict::kNo;
  return Verdict::kPossible;
}

}  // namespace results
