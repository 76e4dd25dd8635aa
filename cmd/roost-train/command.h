// roost-train's command line and the whole run: labels in, weights file out,
// progress and the validation table on standard error.
#pragma once

#include <string>
#include <vector>

namespace train {

inline constexpr char kUsage[] =
    "usage: roost-train -labels reviewed.csv -o out.weights [-images folder] [-init default|file|none]"
    " [-version text] [-epochs 8] [-lr 0.001] [-anchor 275] [-shrink 0.75] [-patience 2] [-rehearse 1]"
    " [-folds 5|1] [-holdout 0.25] [-val 0.2] [-world 6000] [-world-noise 20000] [-stop-world 6000] [-stop-slack 0.5] [-gate on|off]"
    " [-report file] [-thresholds auto|keep|choose|fit]"
    " [-fit-min 1000] [-yes-precision 0.9995|LT=p,ST=p,Bat=p] [-no-recall 0.8] [-no-min-snr dB] [-batch 32] [-seed 1] [-crop 0]"
    " [-gain 0.3] [-shift 0] [-background 0] [-clutter 0] [-focal 0] [-threads 0] [-template file]"
    " [-keep-header off|on] [-checkpoint file]\n"
    "       roost-train -save-default out.weights\n"
    "exit status: 0 written, 1 failed, 2 usage, 3 worse than the start (not written),"
    " 4 nothing learned (not written)\n";

// The arguments after the program name; returns the exit status: 0 done,
// 1 a failure of the run, 2 a usage error, 3 the new model is worse than
// the starting one on the held-out rows and was not written, 4 nothing was
// learned (the new model would have the starting weights and thresholds)
// and nothing was written.
int Main(const std::vector<std::string>& args);

}  // namespace train
