#!/usr/bin/env bash
# Whether the network's width limits what it learns of world 2: trains the
# same recipe with the default model's layers made WIDTH times as wide (every
# layer's channels and the hidden units) and measures each on held-out
# images.
#
# For each WIDTH named (default: 1 1.5 2):
#   1. writes a header like the default model's with the layers widened
#      (WIDTH 1 is the default model's own header);
#   2. trains from scratch on roost-synth -seed 2101 -n $N -confusable 0.15
#      for $EPOCHS epochs with the default model's augmentations, and fits
#      the thresholds as the default model's are fitted (99.95 % precision
#      for "yes", "no" from the calls of at least 3 dB) on roost-synth -seed
#      2102 -n $FIT: the baseline of tools/experiments/transfer.sh, so
#      WIDTH 1 is that script's model "none";
#   3. measures it with roost-eval on set 3101 (roost-eval -seed 3101 -n
#      10000) into $WORK/n$N/x$WIDTH/eval-3101.txt and adds a line to
#      $WORK/width.md.
# A size and width already in the table are skipped; a trained model is
# reused.
#
# A network twice as wide has four times the weights and arithmetic: roost
# took 2.6 times as long with one on a 900-image survey (one core, decoding
# included). These models are for measurement only. WIDTH 2 with 160 000
# images takes about 50 minutes to train on 13 threads.
#
# usage: tools/experiments/width.sh [WIDTH ...]
# environment: BUILD (default build-model), THREADS (default 4),
#              WORK (default width-work), N (12000), EPOCHS (5), FIT (30000).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${BUILD:-$root/build-model}
threads=${THREADS:-4}
work=${WORK:-$root/width-work}
n=${N:-12000}
epochs=${EPOCHS:-5}
fit_n=${FIT:-30000}
if [ $# -gt 0 ]; then widths=("$@"); else widths=(1 1.5 2); fi

# Trained and fitted as tools/experiments/transfer.sh's models are.
. tools/measure-common.sh

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DROOST_TESTS=OFF >/dev/null
cmake --build "$build" --target roost-synth roost-train roost-eval -j "$threads" >/dev/null
run() { echo "width: $*" >&2; "$@"; }

mkdir -p "$work"
results=$work/width.md
if [ ! -e "$results" ]; then
  cat > "$results" <<EOF
The default model's layers widened, $epochs epochs, measured on set 3101.

| training images | width | weights | clear right | clear "Both" right | all Possible … | clear noise in LT, ST or Both | AUC LT, ST, Bat (clear) |
|---:|---|---:|---:|---:|---:|---:|---|
EOF
fi

sets=$work/n$n
fit_set=$work/fit-$fit_n
for w in "${widths[@]}"; do
  grep -q "^| $n | $w |" "$results" && continue
  model=$sets/x$w
  mkdir -p "$model"
  template=()
  if [ "$w" != 1 ]; then
    python3 - "$w" "$root/cmd/roost/default.weights" > "$model/header.json" <<'PY'
import json, sys
width, path = float(sys.argv[1]), sys.argv[2]
data = open(path, "rb").read()
size = int.from_bytes(data[6:10], "little")
header = json.loads(data[10:10 + size])
header["version"] = f"width-{sys.argv[1]}"
for conv in header["convs"]:
    if conv["In"] > 1:
        conv["In"] = round(conv["In"] * width)
    conv["Out"] = round(conv["Out"] * width)
header["hidden"] = round(header["hidden"] * width)
print(json.dumps(header))
PY
    template=(-template "$model/header.json")
  fi
  if [ ! -e "$model/trained.weights" ]; then
    [ -e "$sets/set/labels.csv" ] || { rm -rf "$sets/set"; run "$build/roost-synth" -n "$n" -seed 2101 -confusable 0.15 -o "$sets/set" 2>/dev/null; }
    run "$build/roost-train" -labels "$sets/set/labels.csv" -o "$model/trained.weights.tmp" \
      "${template[@]}" -init none -threads "$threads" -epochs "$epochs" -lr 0.002 -seed 1 \
      "${train_opts[@]}" 2> "$model/train.log"
    mv "$model/trained.weights.tmp" "$model/trained.weights"
  fi
  if [ ! -e "$model/fitted.weights" ]; then
    [ -e "$fit_set/labels.csv" ] || { rm -rf "$fit_set"; run "$build/roost-synth" -n "$fit_n" -seed 2102 -o "$fit_set" 2>/dev/null; }
    run "$build/roost-train" -labels "$fit_set/labels.csv" -o "$model/fitted.weights" \
      "${template[@]}" -init "$model/trained.weights" -threads "$threads" "${fit_opts[@]}" \
      2>> "$model/train.log"
  fi
  run "$build/roost-eval" -weights "$model/fitted.weights" -seed 3101 -n 10000 -threads "$threads" \
    > "$model/eval-3101.txt"
  python3 - "$model/eval-3101.txt" "$model/fitted.weights" "$n" "$w" >> "$results" <<'PY'
import os, re, sys
text = open(sys.argv[1]).read()
def figure(name):
    return re.search(r"\| " + re.escape(name) + r" \| ([^|]+) \|", text).group(1).strip()
right = figure("clear images in the right category").split(" ")[0]
possible = figure("all images left Possible …").split(" ")[0]
noise = figure("clear non-bat images put in LT, ST or Both")
clear = text[text.index("Clear images, true label against category:"):]
both = re.search(r"^\| Both \|.*\| ([0-9.]+%) \|$", clear, re.M).group(1)
auc = [re.search(r"\| " + o + r" \| [01]\.[0-9]+ \| ([01]\.[0-9]+) \|", text).group(1) for o in ("LT", "ST", "Bat")]
data = open(sys.argv[2], "rb").read()
weights = (len(data) - 10 - int.from_bytes(data[6:10], "little")) // 4
print(f"| {sys.argv[3]} | {sys.argv[4]} | {weights} | {right} | {both} | {possible} | {noise} | {' / '.join(auc)} |")
PY
  echo "width: $w measured" >&2
done
echo "width: wrote $results" >&2
