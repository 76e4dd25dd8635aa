#!/usr/bin/env bash
# Makes the pictures of docs/guide.md again: a synthetic survey of two sites
# with three nights each (roost-synth, fixed seeds), classified by roost,
# then the review page, its summary, the audit (answered from the
# generator's own labels), the printed report and the category-sorted copy,
# each taken by headless Chromium.
#   tools/guide-screenshots.sh [build-dir]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
docs=$root/docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/tools/install-browser-tools.sh" >/dev/null

survey=$work/survey
for site in 1 2; do
  for night in 1 2 3; do
    dir=$survey/site$site/night$night
    "$build/roost-synth" -n $((30 + 10 * night)) -o "$work/gen" -seed $((site * 10 + night)) \
      -snr 2,20 -confusable 0.3 >/dev/null 2>&1
    mkdir -p "$dir"
    mv "$work/gen"/survey-001/*.bmp "$dir/"
    # The generator's labels, as "site1/night1/rec_000000.bmp,LT" lines.
    tail -n +2 "$work/gen/labels.csv" |
      awk -F, -v d="site$site/night$night" '{print d "/" $2 "," $3}' >>"$work/labels"
    rm -rf "$work/gen"
  done
done
printf 'abc' >"$survey/site1/night2/rec_broken.bmp"

"$build/roost" "$survey" 2>/dev/null || true   # one file is not read: status 1
"$build/roost-review" "$survey/roost_v2_results.csv" 2>/dev/null
"$build/roost-sort" -o "$work/sorted" "$survey/roost_v2_results.csv" 2>/dev/null

answers=$(python3 -c '
import json, sys, urllib.parse
pairs = dict(line.strip().split(",", 1) for line in open(sys.argv[1]))
print(urllib.parse.quote(json.dumps(pairs, separators=(",", ":")), safe=""))' "$work/labels")

page="file://$survey/roost_review.html"
# What a surveyor types for the printed report.
facts="fact:title:Two%20sites%2C%20three%20nights;fact:project:Guide%20example;fact:detector:EX7"
facts+=";fact:surveyor:A.%20N.%20Surveyor;fact:dates:1%E2%80%933%20June%202026"
shot() {  # shot URL PNG WIDTH,HEIGHT
  chromium --headless --disable-gpu --no-sandbox --no-first-run --hide-scrollbars \
    --disable-background-networking --user-data-dir="$work/profile" --window-size="$3" \
    --virtual-time-budget=8000 --screenshot="$2" "$1" 2>/dev/null
}
shot "$page" "$docs/guide-cards.png" 1280,760
shot "$page#report" "$docs/guide-summary.png" 1280,760
shot "$page#survey-test;draw:20:1;start" "$docs/guide-audit-walk.png" 1280,560
shot "$page#survey-test;draw:20:1;walk:$answers" "$docs/guide-audit.png" 1280,1480
shot "file://$work/sorted/" "$docs/guide-sorted.png" 900,420
chromium --headless --disable-gpu --no-sandbox --no-first-run --disable-background-networking \
  --user-data-dir="$work/profile" --virtual-time-budget=8000 --no-pdf-header-footer \
  --print-to-pdf="$work/report.pdf" "$page#survey-test;$facts;draw:20:1;walk:$answers;paper=A4" 2>/dev/null
pdftoppm -r 70 -png -singlefile "$work/report.pdf" "$docs/guide-print"
pdfinfo "$work/report.pdf" | grep -E '^(Pages|Page size)'
cp "$survey/roost_summary.csv" "$work/summary.csv"
echo "pictures written to $docs"
