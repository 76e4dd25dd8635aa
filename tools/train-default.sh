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
#      negatives, with those images under their own labels; then four more
#      rounds: loud and saturated calls (world 3's 60 000 bat images, seed
#      1008; a ladder of 5 000 target scenes at 10-60 dB, seed 1009), hard
#      negatives at 0.2 (seed 1010) and hard positives of world 2 (seed
#      1012, as seed 1007's); and three rounds more of the same kinds: a
#      ladder of 10 000 scenes at 20-60 dB, half of them "Both" (seed
#      1013), world 3 (seed 1014) and hard negatives at 0.2 (seed 1015);
#      then two more ladders of loud calls weighted to "Both" and ST (20 000
#      scenes at 30-60 dB, seed 1018; 30 000 at 45-60 dB, seed 1023) and
#      hard negatives at 0.2 (seed 1019); last, a ladder weighted to LT
#      (20 000 scenes at 20-60 dB, seed 1026) and hard negatives at 0.2
#      (seed 1027);
#   6. fits the thresholds: roost-train with the tuned weights (-init, no
#      epochs) picks the levels (99.95 % precision for "yes", in the last
#      fit 99.92 % for LT's; "no" keeps 80 % of the calls of at least 3 dB)
#      on 90 % of the threshold set
#      and of 12 000 more non-bat images (seed 1017) and moves them onto
#      the header's fixed thresholds ("-thresholds fit"); the fits that
#      choose hard positives use the threshold set alone;
#   7. installs the last fitted model, which keeps the default model's
#      header bytes (roost-train -keep-header on).
# A seed gives the same weights on a given machine whatever the threads; on
# 10 cores the run takes about 80 minutes (the first training stage 65 of
# them; with EPOCHS=5 about 30 minutes in all) and needs about 8 GB in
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
#              installed model's 20 unless told otherwise, for experiments),
#              FROM (a model of rounds 1 to FROM_ROUNDS, default 4, below:
#              only the later rounds trained).
# The installed model was made with FROM the model of rounds 1-4, the file
# `git show 3aa66f8:cmd/roost/default.weights` (rounds 5-16 and the fits in
# about 35 minutes on 7 threads).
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
# The last fit also sees this many more non-bat images (seed 1017), so that
# its 99.95 % precision for Bat leaves fewer noises in "Bat".
fit_noise_seed=1017
fit_noise_images=12000
pool_images=100000
# The rounds of hard examples, in order: kind, pool seed, pool size, level,
# pool options. A non-bat image is a hard negative when the current weights
# score it above the level for LT or ST, or above 0.9 for Bat; a bat image is
# a hard positive when it is clear (SNR >= the level) and the thresholds
# fitted to the current weights put it in a category other than its own.
# Rounds 5 and 6 are loud and saturated calls: world 3's passes (a third of
# them at 30-60 dB) and a ladder of target calls from 10 to 60 dB (the pool
# size counts its scenes, six images each); round 7 takes back the noise
# they made look like a target, and round 8 the clear calls of world 2;
# rounds 9-11 do the same again with a larger ladder that starts at the
# clear level and weighs "Both" double; rounds 12-14 add two ladders of the
# loudest levels, where "Both" lost a type and ST went to "Bat", and take
# back the noise they moved; rounds 15 and 16 a ladder from the clear level
# weighted to LT, whose calls scored just under LT's "yes" level and went
# to "Bat", and the noise it moved.
rounds=("negatives 1003 100000 0.5 -mix Non-bat=1 -confusable 0.3"
        "negatives 1004 100000 0.5 -mix Non-bat=1 -world 1"
        "negatives 1005 100000 0.2 -mix Non-bat=1"
        "positives 1007 180000 12 -mix LT=2,ST=2,Both=3,Bat=1"
        "positives 1008 60000 12 -world 3 -mix LT=2,ST=2,Both=3,Bat=1"
        "positives 1009 5000 12 -ladder 10,20,30,40,50,60"
        "negatives 1010 100000 0.2 -mix Non-bat=1"
        "positives 1012 180000 12 -mix LT=2,ST=2,Both=3,Bat=1"
        "positives 1013 10000 12 -ladder 20,30,40,45,50,55,60 -mix LT=1,ST=1,Both=2"
        "positives 1014 60000 12 -world 3 -mix LT=2,ST=2,Both=3,Bat=1"
        "negatives 1015 100000 0.2 -mix Non-bat=1"
        "positives 1018 20000 12 -ladder 30,40,45,50,55,60 -mix LT=1,ST=2,Both=3"
        "positives 1023 30000 12 -ladder 45,50,55,60 -mix LT=1,ST=1,Both=4"
        "negatives 1019 100000 0.2 -mix Non-bat=1"
        "positives 1026 20000 12 -ladder 20,25,30,35,40,50,60 -mix LT=3,ST=2,Both=1"
        "negatives 1027 100000 0.2 -mix Non-bat=1")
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
# The last fit asks less precision of LT's "yes": loud LT calls that score
# just under its level would otherwise be "Bat", and loud "Both" "ST".
last_yes_precision=LT=0.9992,ST=0.9995,Bat=0.9995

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
synth fitnoise -n "$fit_noise_images" -seed "$fit_noise_seed" -mix Non-bat=1

# One labels file for the sets named, which it names by their folders
# under $work: the first three columns, or with "snr" the SNR as well.
joined() {
  local snr=0
  if [ "$1" = snr ]; then snr=1; shift; fi
  if [ $snr = 1 ]; then echo "Folder,Filename,Category,SNR"; else echo "Folder,Filename,Category"; fi
  for part in "$@"; do
    awk -F, -v part="$part" -v snr=$snr \
      'FNR > 1 { print part "/" $1 "," $2 "," $3 (snr ? "," $4 : "") }' "$work/$part/labels.csv"
  done
}
# The training sets; each round's hard examples come in a file of their own.
joined set old > "$work/train.csv"
joined snr fit fitnoise > "$work/fit-last.csv"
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
  # each file of hard examples has a header line of its own
  for ((k = 1; k <= n; k++)); do tail -n +2 "$work/hard-$k.csv" >> "$file"; done
  echo "$file"
}

# FROM=FILE: FILE, a model of the recipe's first FROM_ROUNDS rounds (4
# unless told), stands for the weights of stage 3 and of those rounds and
# for the fitted weights of the last of them, so that only the later rounds
# are trained; those rounds' hard examples are mined from their pools under
# FILE.
from_rounds=${FROM_ROUNDS:-4}
if [ -n "${FROM:-}" ] && ! done_ weights-0; then
  for ((k = 0; k <= from_rounds; k++)); do cp "$FROM" "$work/weights-$k"; done
  cp "$FROM" "$work/fit-$from_rounds.weights"
  mark weights-0
  mark "fit-$from_rounds"
fi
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
  rm -rf "${work:?}/pool" "${work:?}/hard-$n" "$work/hard-$n.csv"
  run "$build/roost-synth" "$@" -o "$work/pool"
}

# Thresholds fitted to weights-N, in NAME.weights (default fit-N), on the
# threshold set or the labels given; more roost-train options after them.
fit_of() {
  local n=$1 name=${2:-fit-$1} labels=${3:-$work/fit/labels.csv}
  shift $(($# < 3 ? $# : 3))
  if done_ "$name"; then return; fi
  run "$build/roost-train" -labels "$labels" -o "$work/$name.tmp" \
    -init "$work/weights-$n" -threads "$threads" "${fit_opts[@]}" "$@"
  mv "$work/$name.tmp" "$work/$name.weights"
  mark "$name"
}

# Round N's hard examples (roost-eval -hard-negatives or -hard-positives):
# moves the hard images of $work/pool under WEIGHTS to hard-N/ and lists
# them in hard-N.csv; the pool goes. KIND "negatives": the non-bat images
# above LEVEL for LT or ST or above 0.9 for Bat. KIND "positives": the bat
# images at SNR >= LEVEL whose category is not their own.
keep_hard() {
  local n=$1 weights=$2 kind=$3 level=$4
  run "$build/roost-eval" -weights "$weights" -labels "$work/pool/labels.csv" -threads "$threads" \
    "-hard-$kind" "$level" -hard-out "$work/hard-$n" -hard-labels "$work/hard-$n.csv" >/dev/null
  rm -rf "${work:?}/pool"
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
  read -r kind pool_seed count level pool_opts <<< "$r"
  round=$((round + 1))
  if done_ "weights-$round"; then continue; fi
  from=${FROM:-}
  [ "$round" -le "$from_rounds" ] || from=
  if ! done_ "hard-$round"; then
    weights=$work/weights-$((round - 1))
    if [ -n "$from" ]; then
      weights=$from
    elif [ "$kind" = positives ]; then
      fit_of $((round - 1))
      weights=$work/fit-$((round - 1)).weights
    fi
    # shellcheck disable=SC2086  # the pool's options are words
    draw_pool "$round" -n "$count" -seed "$pool_seed" $pool_opts
    keep_hard "$round" "$weights" "$kind" "$level"
  fi
  if [ -n "$from" ]; then mark "weights-$round"; else tune "$round"; fi
done

fit_of "$round" fit-last "$work/fit-last.csv" -yes-precision "$last_yes_precision"

cp "$work/fit-last.weights" "$out"
echo "train-default: wrote $out"
if [ "${KEEP:-0}" != 1 ]; then rm -rf "$work"; fi
