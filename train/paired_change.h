// Whether a new model mends more held-out rows than it breaks, weighed as
// evidence: of the rows whose category changes, those now right against
// those now wrong, under the null hypothesis that either is as likely.
#pragma once

#include <cstdint>

namespace train {

// The exact two-sided sign test's p-value for `right` rows now right and
// `wrong` now wrong: twice the binomial(right + wrong, 1/2) probability of
// a split at least as uneven, at most 1; 1 for no changed rows.
double SignTestP(int64_t right, int64_t wrong);

}  // namespace train
