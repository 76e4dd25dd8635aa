#!/usr/bin/env bash
# The figures of docs/review.md's "Contrast, measured": how much darker than
# its surroundings an LT call of roost-synth's world shows on the review
# page, by SNR band, under one contrast for the whole image and under the
# local stretch, with and without a loud burst 40 steps from the call
# (bench/review_contrast.cpp says how the call's pixels are known).
#   tools/review-contrast.sh [build-dir] [images] [seed]   (default: build 4000 35)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" --target review_contrast >/dev/null
"$build/bench/review_contrast" "${2:-4000}" "${3:-35}"
