// roost-train's command line and the whole run: labels in, weights file out,
// progress and the validation table on standard error.
#pragma once

#include <string>
#include <vector>

namespace train {

inline constexpr char kUsage[] =
    "usage: roost-train -labels labels.csv -o out.weights [-template file] [-init file]"
    " [-epochs 10] [-batch 32] [-lr 0.002] [-seed 1] [-val 0.2] [-crop 256] [-gain 0.3] [-threads 0]"
    " [-version text] [-thresholds keep|choose|fit] [-yes-precision 0.95] [-no-recall 0.98]"
    " [-shift 0] [-background 0]\n";

// The arguments after the program name; returns the exit status: 0 done,
// 1 a failure of the run, 2 a usage error.
int Main(const std::vector<std::string>& args);

}  // namespace train
