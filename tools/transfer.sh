#!/usr/bin/env bash
# Leave-one-family-out: how the model does on a family of noise, another
# bat's call kind or a detector effect that it never saw in training.
#
# For each family F named (default: every family, after a baseline "none"
# that leaves nothing out):
#   1. trains a small model from scratch on roost-synth -seed 2101 -n $N
#      -confusable 0.15 -without F, with the default model's augmentations,
#      and fits its thresholds like the default model's, at 99.9 %
#      precision, on roost-synth -seed 2102 -n $FIT -without F;
#   2. draws $TEST images of F alone at 12-30 dB (a noise: "Non-bat" images
#      whose noise is F; another bat: "Bat" images of that kind; a detector
#      effect: images of every category, each with that effect), seed 2103,
#      and classifies them with roost-eval;
#   3. appends a line to $WORK/transfer.md: the clear images of F and where
#      they went.
# The baseline "none" is tested on every family's images, so each line can
# be read against a model that saw the family. A family already in
# transfer.md is skipped, so the script resumes where it stopped.
#
# These are reduced-size runs (by default 6 000 training images and 3
# epochs against the default model's 42 000 and 7 + 6); they compare
# families with one another, not with the default model.
#
# With SCORE=WEIGHTS it trains nothing and only tests that model on every
# family named (default all), under $LABEL (default "seen") in the first
# column.
#
# usage: tools/transfer.sh [FAMILY ...]
# environment: BUILD (default build-model), THREADS (default 4),
#              WORK (default transfer-work), N (6000), EPOCHS (3), FIT (20000),
#              TEST (1000), SCORE.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD:-$root/build-model}
threads=${THREADS:-4}
work=${WORK:-$root/transfer-work}
n=${N:-6000}
epochs=${EPOCHS:-3}
fit_n=${FIT:-20000}
test_n=${TEST:-1000}

noises=(insect-tone insect-trill click rain low-noise electrical-tone rustle sweep-tone crackle
        pulsed-tone)
bats=(fm-low fm-high cf-high fm-steep qcf-mid fm-mid)
effects=(gain-step clipping compression heavy-tail column-noise background-shape)
# Training from scratch on generated labels, as tools/train-default.sh does:
# none of the fine-tuning's held-out rows, rehearsal (it would show the
# family left out), pull toward the start, early stopping, world checks or
# gate.
plain_opts=(-holdout 0 -rehearse 0 -anchor 0 -patience 0 -world 0 -stop-world 0 -gate off)
if [ $# -gt 0 ]; then families=("$@"); else families=(none "${noises[@]}" "${bats[@]}" "${effects[@]}"); fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DROOST_TESTS=OFF >/dev/null
cmake --build "$build" --target roost-synth roost-train roost-eval -j "$threads" >/dev/null

mkdir -p "$work"
results=$work/transfer.md
if [ ! -e "$results" ]; then
  cat > "$results" <<EOF
Leave-one-family-out, $n training images, $epochs epochs, $test_n test images per family at 12-30 dB.
"right" is "Non-bat" for a noise, "Bat" for another bat and the true category for an effect.

| left out | tested on | clear images | right | in LT, ST or Both | in Bat | Possible … |
|---|---|---:|---:|---:|---:|---:|
EOF
fi
run() { echo "transfer: $*" >&2; "$@"; }

group_of() {
  local f=$1 x
  for x in "${noises[@]}"; do [ "$x" = "$f" ] && { echo noise; return; }; done
  for x in "${bats[@]}"; do [ "$x" = "$f" ] && { echo bat; return; }; done
  for x in "${effects[@]}"; do [ "$x" = "$f" ] && { echo effect; return; }; done
  echo "transfer: unknown family $f" >&2
  exit 2
}

# The test set of one family, drawn once.
test_set() {
  local f=$1 dir=$work/test-$1
  if [ ! -e "$dir/labels.csv" ]; then
    case $(group_of "$f") in
      noise) run "$build/roost-synth" -n "$test_n" -seed 2103 -snr 12,30 -mix Non-bat=1 -only "$f" -o "$dir" ;;
      bat) run "$build/roost-synth" -n "$test_n" -seed 2103 -snr 12,30 -mix Bat=1 -only "$f" -o "$dir" ;;
      effect) run "$build/roost-synth" -n "$test_n" -seed 2103 -snr 12,30 -only "$f" -o "$dir" ;;
    esac
  fi 2>/dev/null
  echo "$dir"
}

# One line of the table: where the clear images of a test set went.
score() {
  local weights=$1 left=$2 tested=$3 dir
  dir=$(test_set "$tested")
  "$build/roost-eval" -weights "$weights" -labels "$dir/labels.csv" -threads "$threads" \
    -rows "$work/rows.csv" >/dev/null
  python3 - "$work/rows.csv" "$left" "$tested" >> "$results" <<'PY'
import csv, sys
rows = [r for r in csv.DictReader(open(sys.argv[1])) if float(r["SNR"]) >= 12]
n = len(rows)
right = sum(r["Category"] == r["Label"] for r in rows)
target = sum(r["Category"] in ("LT", "ST", "Both") and r["Label"] in ("Non-bat", "Bat") for r in rows)
bat = sum(r["Category"] == "Bat" and r["Label"] == "Non-bat" for r in rows)
possible = sum(r["Category"].startswith("Possible") for r in rows)
share = lambda k: f"{100 * k / n:.1f}%" if n else "n/a"
print(f"| {sys.argv[2]} | {sys.argv[3]} | {n} | {share(right)} | {target} | {bat} | {share(possible)} |")
PY
  tail -n 1 "$results" >&2
}

if [ -n "${SCORE:-}" ]; then
  for f in "${families[@]}"; do
    [ "$f" = none ] && continue
    score "$SCORE" "${LABEL:-seen}" "$f"
  done
  exit 0
fi

for f in "${families[@]}"; do
  if grep -q "^| $f |" "$results"; then continue; fi
  without=()
  [ "$f" != none ] && without=(-without "$f")
  model=$work/model-$f
  mkdir -p "$model"
  if [ ! -e "$model/fitted.weights" ]; then
    rm -rf "$model/set" "$model/fit"
    run "$build/roost-synth" -n "$n" -seed 2101 -confusable 0.15 "${without[@]}" -o "$model/set" 2>/dev/null
    run "$build/roost-synth" -n "$fit_n" -seed 2102 "${without[@]}" -o "$model/fit" 2>/dev/null
    run "$build/roost-train" -labels "$model/set/labels.csv" -o "$model/trained.weights" \
      -init none -threads "$threads" -epochs "$epochs" -batch 32 -lr 0.002 -seed 1 -val 0.1 \
      -crop 0 -gain 0.3 -shift 1 -background 8 -thresholds keep "${plain_opts[@]}" \
      2> "$model/train.log"
    run "$build/roost-train" -labels "$model/fit/labels.csv" -o "$model/fitted.weights" \
      -init "$model/trained.weights" -threads "$threads" -epochs 0 -seed 1 -val 0.9 \
      -thresholds fit -yes-precision 0.999 -no-recall 0.8 "${plain_opts[@]}" \
      2>> "$model/train.log"
    rm -rf "$model/set" "$model/fit"
  fi
  if [ "$f" = none ]; then
    for t in "${noises[@]}" "${bats[@]}" "${effects[@]}"; do score "$model/fitted.weights" none "$t"; done
  else
    score "$model/fitted.weights" "$f" "$f"
  fi
done
echo "transfer: wrote $results" >&2
