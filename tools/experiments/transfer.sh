#!/usr/bin/env bash
# Leave-one-family-out: how the model does on a family of noise, another
# bat's call kind or a detector effect that it never saw in training.
#
# For each family F named (default: every family, after a baseline "none"
# that leaves nothing out):
#   1. trains a model from scratch on roost-synth -seed 2101 -n $N
#      -confusable 0.15 -without F, with the default model's augmentations,
#      and fits its thresholds like the default model's (99.95 % precision
#      for "yes", "no" from the calls of at least 3 dB) on roost-synth
#      -seed 2102 -n $FIT -without F;
#   2. draws $TEST images of F alone at 12-30 dB (a noise: "Non-bat" images
#      whose noise is F; another bat: "Bat" images of that kind; a detector
#      effect: images of every category, each with that effect), seed 2103,
#      and classifies them with roost-eval;
#   3. appends a line to $WORK/transfer.md: the clear images of F and where
#      they went.
# The baseline "none" is tested on every family's images, so each line can
# be read against a model that saw the family. A family already in the
# table is skipped, so the script resumes where it stopped; so are the
# models already trained.
#
# With HARD=1 each model (already trained, or trained first) goes on
# through one round of hard negatives as tools/train-default.sh's first:
# $POOL images that are not bats, drawn without F (seed 2104), those it
# scores above 0.5 for LT or ST or above 0.9 for Bat added to its training
# set, two more epochs at a lower rate; it is fitted and tested the same
# way, into $WORK/transfer-hard.md. This asks whether hard negatives of the
# other families make a model robust to the family it never saw.
#
# These are reduced-size runs (by default 12 000 training images and 5
# epochs, no rounds of hard examples, against the default model's 165 000
# images, 160 000 of world 2 and 5 000 of world 1, for 20 epochs, then eight
# rounds of hard examples of 2 epochs each, tools/train-default.sh's); they
# compare a family left out with the same family seen, not with the default
# model. JOBS families train at once, each on
# THREADS threads; on 15 cores JOBS=11 THREADS=2 trains and tests the
# baseline and the ten noises in about 45 minutes.
#
# With SCORE=WEIGHTS it trains nothing and only tests that model on every
# family named (default all), under $LABEL (default "seen") in the first
# column.
#
# usage: tools/experiments/transfer.sh [FAMILY ...]
# environment: BUILD (default build-model), THREADS (default 4), JOBS (1),
#              WORK (default transfer-work), N (12000), EPOCHS (5), FIT (30000),
#              TEST (1000), SCORE, HARD (0), POOL (50000), EXTRA (more
#              roost-train options for every model trained, such as
#              "-clutter 0.5": an augmentation under test).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${BUILD:-$root/build-model}
threads=${THREADS:-4}
work=${WORK:-$root/transfer-work}
jobs=${JOBS:-1}
n=${N:-12000}
epochs=${EPOCHS:-5}
fit_n=${FIT:-30000}
test_n=${TEST:-1000}
hard=${HARD:-0}
pool_n=${POOL:-50000}
suffix=
[ "$hard" = 1 ] && suffix=-hard

. tools/measure-common.sh
read -r -a extra <<<"${EXTRA:-}"
train_opts+=("${extra[@]}")
if [ $# -gt 0 ]; then families=("$@"); else families=(none "${every[@]}"); fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DROOST_TESTS=OFF >/dev/null
cmake --build "$build" --target roost-synth roost-train roost-eval -j "$threads" >/dev/null

mkdir -p "$work"
results=$work/transfer$suffix.md
if [ ! -e "$results" ]; then
  rounds_text=
  [ "$hard" = 1 ] && rounds_text=", one round of hard negatives from $pool_n"
  cat > "$results" <<EOF
Leave-one-family-out, $n training images, $epochs epochs$rounds_text, $test_n test images per family at 12-30 dB.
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
    -rows "$work/rows-$left-$tested.csv" >/dev/null
  python3 - "$work/rows-$left-$tested.csv" "$left" "$tested" >> "$results" <<'PY'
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
  rm -f "$work/rows-$left-$tested.csv"
  echo "transfer: $left tested on $tested" >&2
}

if [ -n "${SCORE:-}" ]; then
  for f in "${families[@]}"; do
    [ "$f" = none ] && continue
    score "$SCORE" "${LABEL:-seen}" "$f"
  done
  exit 0
fi

# A model's training set into folder $1, with roost-synth's options $2 ...
# (the family left out).
draw_set() {
  local dir=$1
  shift
  rm -rf "$dir"
  run "$build/roost-synth" -n "$n" -seed 2101 -confusable 0.15 "$@" -o "$dir" 2>/dev/null
}

# Trains the model without family $1 and scores it.
left_out() {
  local f=$1 without=() model
  [ "$f" != none ] && without=(-without "$f")
  model=$work/model-$f
  mkdir -p "$model"
  if [ ! -e "$model/trained.weights" ]; then
    draw_set "$model/set" "${without[@]}"
    run "$build/roost-train" -labels "$model/set/labels.csv" -o "$model/trained.weights.tmp" \
      -init none -threads "$threads" -epochs "$epochs" -lr 0.002 -seed 1 "${train_opts[@]}" \
      2> "$model/train.log"
    mv "$model/trained.weights.tmp" "$model/trained.weights"
  fi
  local tuned=$model/trained.weights
  if [ "$hard" = 1 ]; then
    tuned=$model/hard.weights
    if [ ! -e "$tuned" ]; then
      [ -e "$model/set/labels.csv" ] || draw_set "$model/set" "${without[@]}"
      rm -rf "$model/pool"
      run "$build/roost-synth" -n "$pool_n" -seed 2104 -mix Non-bat=1 "${without[@]}" -o "$model/pool" 2>/dev/null
      run "$build/roost-eval" -weights "$model/trained.weights" -labels "$model/pool/labels.csv" \
        -threads "$threads" -rows "$model/pool-scores.csv" >/dev/null
      # The training set and the hard negatives, named from the model's folder.
      python3 - "$model" <<'PY' >&2
import csv, os, sys
model = sys.argv[1]
with open(os.path.join(model, "hard.csv"), "w", encoding="utf-8") as out:
    out.write("Folder,Filename,Category\n")
    for r in csv.DictReader(open(os.path.join(model, "set", "labels.csv"), encoding="utf-8-sig")):
        out.write(f"set/{r['Folder']},{r['Filename']},{r['Category']}\n")
    kept = 0
    for r in csv.DictReader(open(os.path.join(model, "pool-scores.csv"))):
        if float(r["LT"]) > 0.5 or float(r["ST"]) > 0.5 or float(r["Bat"]) > 0.9:
            folder, name = r["Name"].split("/")
            out.write(f"pool/{folder},{name},Non-bat\n")
            kept += 1
print(f"transfer: {model}: {kept} hard negatives")
PY
      run "$build/roost-train" -labels "$model/hard.csv" -o "$tuned.tmp" -init "$model/trained.weights" \
        -threads "$threads" -epochs 2 -lr 0.0005 -seed 2 "${train_opts[@]}" 2>> "$model/train.log"
      mv "$tuned.tmp" "$tuned"
      rm -rf "$model/pool" "$model/pool-scores.csv"
    fi
  fi
  rm -rf "$model/set"
  if [ ! -e "$model/fitted$suffix.weights" ]; then
    rm -rf "$model/fit"
    run "$build/roost-synth" -n "$fit_n" -seed 2102 "${without[@]}" -o "$model/fit" 2>/dev/null
    run "$build/roost-train" -labels "$model/fit/labels.csv" -o "$model/fitted$suffix.weights" \
      -init "$tuned" -threads "$threads" "${fit_opts[@]}" 2>> "$model/train.log"
    rm -rf "$model/fit"
  fi
  if [ "$f" = none ]; then
    for t in "${every[@]}"; do score "$model/fitted$suffix.weights" none "$t"; done
  else
    score "$model/fitted$suffix.weights" "$f" "$f"
  fi
}

# Every test set is drawn before the runs, which share them.
for t in "${every[@]}"; do test_set "$t" >/dev/null; done
for f in "${families[@]}"; do
  if grep -q "^| $f |" "$results"; then continue; fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  left_out "$f" &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n; done
echo "transfer: wrote $results" >&2
