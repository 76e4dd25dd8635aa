// The verdict of one output: its probability against the model's pair of
// thresholds.
#pragma once

#include <array>
#include <string_view>

namespace results {

enum class Verdict { kYes, kNo, kPossible };

// "Yes", "No" or "Possible".
std::string_view Text(Verdict verdict);

// kYes when p >= yes, else kNo when p < no, else kPossible (a probability
// that is not a number included); no_yes is the output's [no, yes].
Verdict band(float p, std::array<float, 2> no_yes);

// The Bat column: kYes if any verdict is kYes, kNo if all are kNo, else
// kPossible.
Verdict batCall(Verdict lt, Verdict st, Verdict bat);

}  // namespace results
