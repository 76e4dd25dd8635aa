#!/usr/bin/env bash
# Trains the compiled-in default model, cmd/roost/default.weights, from
# synthetic images, the same way every time:
#   1. builds roost-synth, roost-train and roost-eval (Release, in $BUILD);
#   2. writes the training set, roost-synth -seed 1001 -n 30000 -confusable
#      0.1, and the threshold set, roost-synth -seed 1002 -n 120000, to a
#      temporary folder;
#   3. trains with fixed options and seed under the default model's header,
#      on whole images (no crops: a window of a long image can miss its only
#      calls and still carry their label);
#   4. three rounds of hard negatives: each draws 100 000 images that are
#      not bats (seeds 1003, 1004, 1005), keeps those the current weights
#      score above 0.5 (in the last round 0.2) for LT or ST, adds them to the
#      training labels and trains on for two epochs at a lower rate;
#   5. fits the thresholds: roost-train with the tuned weights (-init, no
#      epochs) picks the levels on 108 000 images of the threshold set and
#      moves them onto the header's fixed thresholds ("-thresholds fit");
#   6. puts the default model's header (its exact 470 bytes, as
#      tools/make_zero_weights.py writes them) before the trained arrays,
#      checks the first 480 bytes and the size of 246 380 bytes, installs it.
# A seed gives the same weights on a given machine whatever the threads; on
# 15 cores the run takes about 50 minutes and needs about 5 GB in TMPDIR
# and 4 GB of memory.
#
# usage: tools/train-default.sh [OUT]   (default cmd/roost/default.weights)
# environment: BUILD (default build-model), THREADS (default: all), TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-$root/cmd/roost/default.weights}
build=${BUILD:-$root/build-model}
threads=${THREADS:-$(nproc)}

# The recipe; docs/model.md quotes it.
data_seed=1001
images=30000
synth_opts=(-confusable 0.1)
fit_seed=1002
fit_images=120000
pool_images=100000
rounds=("1003 0.5" "1004 0.5" "1005 0.2")  # pool seed, hard level
# Training from scratch on generated labels: none of the fine-tuning's
# held-out rows, rehearsal, early stopping, world checks or gate.
plain_opts=(-holdout 0 -rehearse 0 -patience 0 -world 0 -stop-world 0 -gate off
            -version bat-tiny-v2-exp49-ep7)
train_opts=(-init none -epochs 7 -batch 32 -lr 0.002 -seed 1 -val 0.15 -crop 0 -gain 0.3
            -thresholds keep "${plain_opts[@]}")
tune_opts=(-epochs 2 -batch 32 -lr 0.0005 -val 0.15 -crop 0 -gain 0.3 -thresholds keep
           "${plain_opts[@]}")
fit_opts=(-epochs 0 -seed 1 -val 0.9 -thresholds fit -yes-precision 0.9999 -no-recall 0.8
          "${plain_opts[@]}")

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DROOST_TESTS=OFF >/dev/null
cmake --build "$build" --target roost-synth roost-train roost-eval -j "$threads"

work=$(mktemp -d "${TMPDIR:-/tmp}/roost-train-default.XXXXXX")
trap 'rm -rf "$work"' EXIT
run() { echo "train-default: $*" >&2; "$@"; }

run "$build/roost-synth" -n "$images" -seed "$data_seed" "${synth_opts[@]}" -o "$work/set"
run "$build/roost-synth" -n "$fit_images" -seed "$fit_seed" -o "$work/fit"
# One labels file for the training set and the hard negatives to come, which
# it names by their folders under $work.
python3 - "$work/set/labels.csv" "$work/train.csv" <<'PY'
import csv, sys
rows = csv.DictReader(open(sys.argv[1], encoding="utf-8-sig"))
with open(sys.argv[2], "w", encoding="utf-8") as out:
    out.write("Folder,Filename,Category\n")
    for r in rows:
        out.write(f"set/{r['Folder']},{r['Filename']},{r['Category']}\n")
PY
run "$build/roost-train" -labels "$work/train.csv" -o "$work/weights-0" \
  -threads "$threads" "${train_opts[@]}"

round=0
for r in "${rounds[@]}"; do
  read -r pool_seed hard_level <<< "$r"
  round=$((round + 1))
  run "$build/roost-synth" -n "$pool_images" -seed "$pool_seed" -mix Non-bat=1 -o "$work/pool"
  run "$build/roost-eval" -weights "$work/weights-$((round - 1))" -labels "$work/pool/labels.csv" \
    -threads "$threads" -rows "$work/pool-scores.csv" >/dev/null
  # The hard ones move to hard-N/ and join the labels; the pool goes.
  python3 - "$work" "$round" "$hard_level" <<'PY'
import csv, os, sys
work, round, level = sys.argv[1], sys.argv[2], float(sys.argv[3])
kept = 0
with open(os.path.join(work, "train.csv"), "a", encoding="utf-8") as out:
    for r in csv.DictReader(open(os.path.join(work, "pool-scores.csv"))):
        if float(r["LT"]) > level or float(r["ST"]) > level:
            folder, name = r["Name"].split("/")
            dest = os.path.join(work, f"hard-{round}", folder)
            os.makedirs(dest, exist_ok=True)
            os.rename(os.path.join(work, "pool", folder, name), os.path.join(dest, name))
            out.write(f"hard-{round}/{folder},{name},Non-bat\n")
            kept += 1
print(f"train-default: round {round}: {kept} hard negatives", file=sys.stderr)
PY
  rm -rf "$work/pool" "$work/pool-scores.csv"
  run "$build/roost-train" -labels "$work/train.csv" -o "$work/weights-$round" \
    -init "$work/weights-$((round - 1))" -seed $((round + 1)) -threads "$threads" "${tune_opts[@]}"
done

run "$build/roost-train" -labels "$work/fit/labels.csv" -o "$work/fitted.weights" \
  -init "$work/weights-$round" -threads "$threads" "${fit_opts[@]}"

# roost-train writes the header in its own compact JSON; the default model
# keeps its original bytes, which decode to the same values.
python3 tools/make_zero_weights.py "$work/reference.weights"
python3 - "$work/reference.weights" "$work/fitted.weights" "$work/default.weights" <<'PY'
import struct, sys
reference = open(sys.argv[1], "rb").read()
trained = open(sys.argv[2], "rb").read()
length = struct.unpack_from("<I", trained, 6)[0]
open(sys.argv[3], "wb").write(reference[:480] + trained[10 + length:])
PY
if ! cmp -n 480 "$work/default.weights" "$work/reference.weights"; then
  echo "train-default: the header differs from the default model's" >&2
  exit 1
fi
size=$(wc -c < "$work/default.weights")
if [ "$size" -ne 246380 ]; then
  echo "train-default: $size bytes, want 246380" >&2
  exit 1
fi
cp "$work/default.weights" "$out"
echo "train-default: wrote $out"
