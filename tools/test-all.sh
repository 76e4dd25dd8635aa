#!/usr/bin/env bash
# Builds and runs every test: the release build, then the whole suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the suites labelled
# tsan (those of the threaded folders and the end-to-end runs; see the top
# CMakeLists.txt) under ThreadSanitizer, then a minute of each fuzz target,
# and last the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# What the build and the tests need beyond a fresh machine, installed only
# when missing.
bash tools/install-build-libs.sh
bash tools/install-browser-tools.sh

suite() {  # folder, cmake options..., then ctest options after "--"
  local dir=$1; shift
  local opts=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  echo "== $dir"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${opts[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"
}

suite build -DROOST_TESTS=ON
suite build-asan -DROOST_TESTS=ON -DROOST_SANITIZE=address -- -LE browser
# Under ThreadSanitizer a training run is some 20 times slower; these tests
# train or draw images on one or two threads for minutes there and add no
# thread the other suites do not run (the trainer's threads are checked by
# Train.LossFallsAndThreadsDoNotMatter, the model's by PlanTest), so they run
# in the other builds only. New suites in the labelled folders still run.
tsan_slow='^(ToolsTest\.(TrainerThreadsFollowTheAffinityMask|BoundsAreTaken)'
tsan_slow+='|Main\.(InitWithoutEpochsFitsTheThresholdsAndKeepsTheHeader|WritesAWeightsFileThatLoadsAndClassifies)'
tsan_slow+='|Survey\.(GateRefusesAWorseModelUnlessToldOtherwise|ProgressLineOnATerminalOnly|ReviewedRowsHeldOutByNightAndVersions|EarlyStoppingKeepsNoEpochThatForgetsTheWorld)'
tsan_slow+='|Sets/(KernelSets|ExplainSets)\.(NonFiniteConvWeightsMatchReference|SameAsForwardAndReference|LongImageMatchesReference)/)'
suite build-tsan -DROOST_TESTS=ON -DROOST_SANITIZE=thread -- -L tsan -E "$tsan_slow"

echo "== fuzz"
bash tools/install-fuzz-tools.sh && FUZZ_SECONDS=${FUZZ_SECONDS:-60} tools/fuzz.sh

# The Windows build and its tests under Wine. Last: the end-to-end suite it
# drives roost.exe with is the Linux one built in build/ above.
echo "== build-windows"
bash tools/install-windows-tools.sh && tools/build-windows.sh && tools/test-windows.sh
