#!/usr/bin/env bash
# Trains the compiled-in default model, cmd/roost/default.weights, from
# synthetic images, the same way every time:
#   1. builds roost-synth and roost-train (Release, in $BUILD);
#   2. writes the training set, roost-synth -seed 1001 -n 30000, to a
#      temporary folder (about 0.6 GB, removed at the end);
#   3. trains with fixed options and seed under the default model's header;
#   4. fits the thresholds: a second roost-train run with the trained weights
#      (-init, no epochs) picks the levels on the same validation images and
#      moves them onto the header's fixed thresholds ("-thresholds fit");
#   5. puts the default model's header (its exact 470 bytes, as
#      tools/make_zero_weights.py writes them) before the trained arrays,
#      checks the first 480 bytes and the size of 246 380 bytes, installs it.
# A seed gives the same weights on a given machine whatever the threads; on
# 12 busy cores the run takes about 40 minutes.
#
# usage: tools/train-default.sh [OUT]   (default cmd/roost/default.weights)
# environment: BUILD (default build-model), THREADS (default 12), TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=${1:-$root/cmd/roost/default.weights}
build=${BUILD:-$root/build-model}
threads=${THREADS:-12}

# The recipe; docs/model.md quotes it.
data_seed=1001
images=30000
train_opts=(-epochs 6 -batch 32 -lr 0.002 -seed 1 -val 0.15 -crop 400 -gain 0.3
            -thresholds keep)
fit_opts=(-epochs 0 -seed 1 -val 0.15 -thresholds fit -yes-precision 0.998 -no-recall 0.8)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DROOST_TESTS=OFF >/dev/null
cmake --build "$build" --target roost-synth roost-train -j "$threads"

work=$(mktemp -d "${TMPDIR:-/tmp}/roost-train-default.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$build/roost-synth" -n "$images" -seed "$data_seed" -o "$work/set"
"$build/roost-train" -labels "$work/set/labels.csv" -o "$work/trained.weights" \
  -threads "$threads" "${train_opts[@]}"
"$build/roost-train" -labels "$work/set/labels.csv" -o "$work/fitted.weights" \
  -init "$work/trained.weights" -threads "$threads" "${fit_opts[@]}"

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
