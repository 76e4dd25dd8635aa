// A fine-tune on a few hundred reviewed rows fits them a little too well:
// keeping only part of each weight's change from the starting model gives up
// little of what the rows taught and much of the noise they brought (on a
// shifted site's 500 rows, "Bat" noise fell by a third at the same gain).
#pragma once

#include <span>

namespace train {

// The share of the fine-tune's change a run keeps unless told otherwise
// (docs/training.md measures it against 0.5 and 1).
inline constexpr double kShrink = 0.75;

// Puts each of params at start + share x (params - start). A share of 1
// leaves params as they are, bit for bit, and 0 gives start's. start holds
// as many values as params.
void ShrinkToward(std::span<const float> start, double share, std::span<float> params);

}  // namespace train
