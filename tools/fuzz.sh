#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), replays the saved findings and the seeds, then
# runs every target for FUZZ_SECONDS (default 60) at the same time. Exits
# non-zero on any finding; a crashing input is left in build-fuzz/findings/.
#   FUZZ_SECONDS=10 tools/fuzz.sh          # a shorter run
#   tools/fuzz.sh decode_fuzz csv_fuzz     # some targets only
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
clang=${CLANG:-clang++-19}
out=build-fuzz
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(decode_fuzz load_fuzz flags_fuzz csv_fuzz)

tools/install-fuzz-tools.sh
cmake -S fuzz -B "$out" -DCMAKE_CXX_COMPILER="$clang" >/dev/null
cmake --build "$out" -j "$(nproc)" --target "${targets[@]}" >/dev/null
rm -rf "$out/seeds"
python3 fuzz/seeds/make_seeds.py "$out/seeds"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "== replaying saved findings and seeds"
for t in "${targets[@]}"; do
  # Files named on the command line are run once each, not fuzzed.
  inputs=("$out/seeds/$t"/* fuzz/regressions/"$t"/*)
  "$out/$t" "${inputs[@]}" >"$out/$t.replay.log" 2>&1 ||
    { echo "$t: a saved input fails"; tail -40 "$out/$t.replay.log"; exit 1; }
done

echo "== fuzzing each target for ${seconds}s"
mkdir -p "$out/findings"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t"
  # -timeout and -rss_limit_mb turn a slow input or a huge allocation into a
  # finding; -max_len leaves room for small images with all their rows.
  "$out/$t" "$out/corpus/$t" "$out/seeds/$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$t-" >"$out/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "$t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/$t.log" | grep -o '[0-9]*$') runs, no finding"
  else
    status=1
    echo "$t: FINDING (log $out/$t.log)"
    grep -E 'ERROR|SUMMARY|_fuzz:|Test unit written' "$out/$t.log" | head -20
  fi
done
exit $status
