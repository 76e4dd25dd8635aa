#!/usr/bin/env bash
# Trains the compiled-in default model, cmd/roost/default.weights, from
# synthetic images, the same way every time:
#   1. builds roost-synth, roost-train and roost-eval (Release, in $BUILD);
#   2. writes the training set of the wider world 2 (roost-synth -seed 1001
#      -n 160000 -confusable 0.15 with twice the default share of "Both"),
#      a rehearsal set of the first world (-world 1 -seed 1011 -n 5000
#      -confusable 0.1) and the threshold set (-seed 1002 -n 120000);
#   3. trains for 20 epochs with fixed options and seed under the default
#      model's header, on whole images, with gains of +-30 %, shifts of a
#      bin either way and an added background that drifts and steps by up
#      to 8 levels;
#   4. three rounds of hard negatives: each draws 100 000 images that are
#      not bats (world 2 with a third of them confusable, seed 1003; world 1,
#      seed 1004; world 2, seed 1005), keeps those the current weights score
#      above 0.5 (in the last round 0.2) for LT or ST, or above 0.9 for Bat,
#      adds them to the training labels and trains on for two epochs at a
#      lower rate, on a ninth of the training sets (a different ninth each
#      round) and all the hard examples so far;
#   5. fits the thresholds (below) to those weights, and a round of hard
#      positives: draws 180 000 bat images of every kind (seed 1007), keeps
#      the clear ones (12 dB or more) that the fitted weights put in a
#      category other than their own, and trains on as in a round of hard
#      negatives, with those images under their own labels;
#   6. fits the thresholds: roost-train with the tuned weights (-init, no
#      epochs) picks the levels (99.95 % precision for "yes"; "no" keeps
#      80 % of the calls of at least 3 dB) on 108 000
#      images of the threshold set and moves them onto the header's fixed
#      thresholds ("-thresholds fit");
#   7. installs the last fitted model, which keeps the default model's
#      header bytes (roost-train -keep-header on).
# A seed gives the same weights on a given machine whatever the threads; on
# 10 cores the run takes about 80 minutes (the first training stage 65 of
# them; with EPOCHS=5 about 30 minutes in all) and needs about 6 GB in
# $WORK and 4 GB of memory.
#
# The run can be stopped and resumed: every stage leaves its result in $WORK
# and a mark NAME.done beside it, and a later run with the same $WORK skips
# the stages already done (delete $WORK to start afresh); the first training
# stage also goes on from its last finished epoch (roost-train -checkpoint). $WORK is removed
# once the model is installed, unless KEEP=1.
#
# usage: tools/train-default.sh [OUT]   (default cmd/roost/default.weights)
# environment: BUILD (default build-model), THREADS (default: all),
#              WORK (default train-work), KEEP, EPOCHS (of step 3; the
#              installed model's 20 unless told otherwise, for experiments).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-$root/cmd/roost/default.weights}
build=${BUILD:-$root/build-model}
threads=${THREADS:-$(nproc)}
work=${WORK:-$root/train-work}

# The recipe; docs/model.md quotes it.
data_seed=1001
images=160000
synth_opts=(-confusable 0.15 -mix LT=2,ST=2,Both=2,Bat=2,Non-bat=3)
# each round trains on every round_share-th row of the training sets
round_share=9
old_seed=1011
old_images=5000
old_opts=(-world 1 -confusable 0.1)
fit_seed=1002
fit_images=120000
pool_images=100000
# Rounds of hard negatives: pool seed, hard level for LT and ST, pool options.
rounds=("1003 0.5 -confusable 0.3" "1004 0.5 -world 1" "1005 0.2")
# Rounds of hard positives, after those: pool seed, pool size, pool options.
# A bat image is hard when the thresholds fitted to the current weights put
# it, clear (SNR >= clear_db), in a category other than its own.
positive_rounds=("1007 180000 -mix LT=2,ST=2,Both=3,Bat=1")
clear_db=12
augment=(-crop 0 -gain 0.3 -shift 1 -background 8)
# Training from scratch on generated labels: none of the fine-tuning's
# held-out rows, rehearsal, pull toward the start, early stopping, world
# checks or gate.
plain_opts=(-holdout 0 -rehearse 0 -anchor 0 -patience 0 -world 0 -stop-world 0 -gate off
            -version bat-tiny-v2-exp49-ep7)
train_opts=(-init none -epochs "${EPOCHS:-20}" -batch 32 -lr 0.002 -seed 1 -val 0.15 "${augment[@]}"
            -thresholds keep "${plain_opts[@]}")
tune_opts=(-epochs 2 -batch 32 -lr 0.0005 -val 0.15 "${augment[@]}" -thresholds keep
           "${plain_opts[@]}")
# The fitted models keep the default model's header bytes (-keep-header on).
fit_opts=(-epochs 0 -seed 1 -val 0.9 -thresholds fit -yes-precision 0.9995 -no-recall 0.8 -no-min-snr 3
          -template "$root/cmd/roost/default.weights" -keep-header on "${plain_opts[@]}")

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DROOST_TESTS=OFF >/dev/null
cmake --build "$build" --target roost-synth roost-train roost-eval -j "$threads"

mkdir -p "$work"
run() { echo "train-default: $*" >&2; "$@"; }
done_() { [ -e "$work/$1.done" ]; }
mark() { touch "$work/$1.done"; echo "train-default: stage $1 done" >&2; }
# roost-synth into a folder of its own, replaced whole.
synth() {
  local name=$1; shift
  if done_ "$name"; then return; fi
  rm -rf "${work:?}/$name"
  run "$build/roost-synth" -o "$work/$name" "$@"
  mark "$name"
}

synth set -n "$images" -seed "$data_seed" "${synth_opts[@]}"
synth old -n "$old_images" -seed "$old_seed" "${old_opts[@]}"
synth fit -n "$fit_images" -seed "$fit_seed"

# One labels file for the training sets, which it names by their folders
# under $work; each round's hard examples come in a file of their own.
python3 - "$work" <<'PY'
import csv, os, sys
work = sys.argv[1]
with open(os.path.join(work, "train.csv"), "w", encoding="utf-8") as out:
    out.write("Folder,Filename,Category\n")
    for part in ("set", "old"):
        for r in csv.DictReader(open(os.path.join(work, part, "labels.csv"), encoding="utf-8-sig")):
            out.write(f"{part}/{r['Folder']},{r['Filename']},{r['Category']}\n")
PY
# The labels of round N: before the rounds the whole training sets; in
# round N a ninth of them (every ninth row from row N - 1: about 18 000
# images, as many as a round had when the sets were 40 000 images, so a
# round costs and weighs its hard negatives as before) and the hard
# examples of rounds 1 .. N.
labels_of() {
  local n=$1 file="$work/train-$1.csv"
  if [ "$n" -eq 0 ]; then
    cp "$work/train.csv" "$file"
  else
    awk -v share=$round_share -v part=$(((n - 1) % round_share)) \
      'NR == 1 || (NR - 2) % share == part' "$work/train.csv" > "$file"
  fi
  for ((k = 1; k <= n; k++)); do cat "$work/hard-$k.csv" >> "$file"; done
  echo "$file"
}

if ! done_ weights-0; then
  run "$build/roost-train" -labels "$(labels_of 0)" -o "$work/weights-0.tmp" \
    -checkpoint "$work/weights-0.checkpoint" -threads "$threads" "${train_opts[@]}"
  mv "$work/weights-0.tmp" "$work/weights-0"
  mark weights-0
fi

# Round N's pool: roost-synth with the given options into $work/pool, in
# place of any pool or hard images a stopped run left.
draw_pool() {
  local n=$1
  shift
  rm -rf "${work:?}/pool" "$work/pool-scores.csv" "${work:?}/hard-$n"
  run "$build/roost-synth" "$@" -o "$work/pool"
}

# Thresholds fitted to weights-N, in fit-N.weights.
fit_of() {
  local n=$1
  if done_ "fit-$n"; then return; fi
  run "$build/roost-train" -labels "$work/fit/labels.csv" -o "$work/fit-$n.tmp" \
    -init "$work/weights-$n" -threads "$threads" "${fit_opts[@]}"
  mv "$work/fit-$n.tmp" "$work/fit-$n.weights"
  mark "fit-$n"
}

# Round N's hard examples: scores the pool in $work/pool with WEIGHTS, moves
# the hard images to hard-N/ and lists them in hard-N.csv; the pool goes.
# KIND "negatives": the non-bat images above LEVEL for LT or ST or above 0.9
# for Bat. KIND "positives": the bat images at SNR >= LEVEL whose category
# is not their own.
keep_hard() {
  local n=$1 weights=$2 kind=$3 level=$4
  run "$build/roost-eval" -weights "$weights" -labels "$work/pool/labels.csv" \
    -threads "$threads" -rows "$work/pool-scores.csv" >/dev/null
  python3 - "$work" "$n" "$kind" "$level" <<'PY'
import csv, os, sys
work, round, kind, level = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
kept = 0
with open(os.path.join(work, f"hard-{round}.csv"), "w", encoding="utf-8") as out:
    for r in csv.DictReader(open(os.path.join(work, "pool-scores.csv"))):
        if kind == "negatives":
            hard = float(r["LT"]) > level or float(r["ST"]) > level or float(r["Bat"]) > 0.9
            label = "Non-bat"
        else:
            hard = float(r["SNR"]) >= level and r["Category"] != r["Label"]
            label = r["Label"]
        if hard:
            folder, name = r["Name"].split("/")
            dest = os.path.join(work, f"hard-{round}", folder)
            os.makedirs(dest, exist_ok=True)
            os.rename(os.path.join(work, "pool", folder, name), os.path.join(dest, name))
            out.write(f"hard-{round}/{folder},{name},{label}\n")
            kept += 1
print(f"train-default: round {round}: {kept} hard {kind}", file=sys.stderr)
PY
  rm -rf "${work:?}/pool" "$work/pool-scores.csv"
  mark "hard-$n"
}

# Round N trains on from weights-(N-1) with labels_of N.
tune() {
  local n=$1
  run "$build/roost-train" -labels "$(labels_of "$n")" -o "$work/weights-$n.tmp" \
    -init "$work/weights-$((n - 1))" -seed $((n + 1)) -threads "$threads" "${tune_opts[@]}"
  mv "$work/weights-$n.tmp" "$work/weights-$n"
  mark "weights-$n"
}

round=0
for r in "${rounds[@]}"; do
  read -r pool_seed hard_level pool_opts <<< "$r"
  round=$((round + 1))
  if done_ "weights-$round"; then continue; fi
  if ! done_ "hard-$round"; then
    # shellcheck disable=SC2086  # the pool's options are words
    draw_pool "$round" -n "$pool_images" -seed "$pool_seed" -mix Non-bat=1 $pool_opts
    keep_hard "$round" "$work/weights-$((round - 1))" negatives "$hard_level"
  fi
  tune "$round"
done

for r in "${positive_rounds[@]}"; do
  read -r pool_seed count pool_opts <<< "$r"
  round=$((round + 1))
  if done_ "weights-$round"; then continue; fi
  if ! done_ "hard-$round"; then
    fit_of $((round - 1))
    # shellcheck disable=SC2086  # the pool's options are words
    draw_pool "$round" -n "$count" -seed "$pool_seed" $pool_opts
    keep_hard "$round" "$work/fit-$((round - 1)).weights" positives "$clear_db"
  fi
  tune "$round"
done

fit_of "$round"

cp "$work/fit-$round.weights" "$out"
echo "train-default: wrote $out"
if [ "${KEEP:-0}" != 1 ]; then rm -rf "$work"; fi
