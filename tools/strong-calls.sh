#!/usr/bin/env bash
# What a model misses among strong target calls, and what is beside them
# when it does: LT, ST and "Both" images whose calls are drawn at 20-30 dB,
# first with nothing beside the calls, then with each kind of company the
# world adds (noises, other bats, detector effects), then as the world
# draws them, then with one noise family at a time.
#
# Each cell is the share of $N images of that category and condition put in
# their own category by roost-eval. The conditions use roost-synth -seed
# 4001, the noise families -seed 4002; both -snr 20,30 -mix C=1.
#
# usage: tools/strong-calls.sh [WEIGHTS]   (default cmd/roost/default.weights)
# environment: BUILD (default build-model), THREADS (default 4),
#              WORK (default strong-work), N (2000).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD:-$root/build-model}
threads=${THREADS:-4}
work=${WORK:-$root/strong-work}
n=${N:-2000}
weights=${1:-$root/cmd/roost/default.weights}

. tools/measure-common.sh
# roost-synth's lists: every family of a group, comma-separated.
join() { local IFS=,; echo "$*"; }
all_noises=$(join "${noises[@]}")
all_bats=$(join "${bats[@]}")
all_effects=$(join "${effects[@]}")

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DROOST_TESTS=OFF >/dev/null
cmake --build "$build" --target roost-synth roost-eval -j "$threads" >/dev/null
mkdir -p "$work"

# The share of one set's images in their own category: category $1, then
# roost-synth's options.
right() {
  local category=$1
  shift
  rm -rf "$work/set"
  "$build/roost-synth" -n "$n" -snr 20,30 -mix "$category=1" "$@" -o "$work/set" >/dev/null 2>&1
  "$build/roost-eval" -weights "$weights" -labels "$work/set/labels.csv" -threads "$threads" \
    -rows "$work/rows.csv" >/dev/null
  python3 - "$work/rows.csv" "$category" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
print(f"{100 * sum(r['Category'] == sys.argv[2] for r in rows) / len(rows):.1f}%")
PY
}

line() {
  local name=$1
  shift
  echo "| $name | $(right LT "$@") | $(right ST "$@") | $(right Both "$@") |"
}

echo "Strong target calls (20-30 dB), $n images per cell, share in their own category."
echo
echo "| beside the calls | LT | ST | Both |"
echo "|---|---:|---:|---:|"
line "nothing" -seed 4001 -without "$all_noises,$all_bats,$all_effects"
line "noises" -seed 4001 -without "$all_bats,$all_effects"
line "other bats" -seed 4001 -without "$all_noises,$all_effects"
line "detector effects" -seed 4001 -without "$all_noises,$all_bats"
line "all, as the world draws them" -seed 4001
for f in "${noises[@]}"; do
  line "noise $f only" -seed 4002 -without "$all_bats,$all_effects" -only "$f"
done
rm -rf "$work/set" "$work/rows.csv"
