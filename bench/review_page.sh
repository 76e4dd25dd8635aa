#!/bin/sh
# The review page at LINES lines (default 100 000) in headless Chromium: how
# long the first render, the filters, a sort, the grid, opening the large
# view, a decision, the autosave and the export take. Figures, never judged.
#
#   bench/review_page.sh [LINES]
#
# The first 2 000 lines are a real survey (roost-synth, then roost), so their
# cleaned images and evidence exist; the rest repeat those lines under other
# folder names, whose images are missing (roost-review reports them). BUILD
# (default build) holds the programs; CHROMIUM (default chromium) the browser.
# Everything goes to a temporary folder that is removed afterwards.
set -eu

lines=${1:-100000}
build=${BUILD:-build}
chromium=${CHROMIUM:-chromium}
for tool in roost roost-synth roost-review; do
  [ -x "$build/$tool" ] || { echo "review_page: $build/$tool not found; build first" >&2; exit 2; }
done
command -v "$chromium" >/dev/null || { echo "review_page: no $chromium (tools/install-browser-tools.sh)" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/roost-review-page.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
"$build/roost-synth" -n 2000 -o "$dir/survey" -seed 7 >/dev/null 2>&1
"$build/roost" -o "$dir/real.csv" "$dir/survey" >/dev/null 2>&1 || true
# The real lines, then copies under folders "copy-K/..." up to LINES.
awk -v want="$lines" 'NR == 1 { print; next }
  { real[n++] = $0; print; if (n == want) exit }
  END {
    for (i = n; i < want; i++) {
      line = real[i % n]
      sub(/^/, "copy-" int(i / n) "/", line)
      print line
    }
  }' "$dir/real.csv" > "$dir/survey/table.csv"

start=$(date +%s.%N)
"$build/roost-review" "$dir/survey/table.csv" 2> "$dir/stderr" || { tail -3 "$dir/stderr" >&2; exit 1; }
end=$(date +%s.%N)
page=$dir/survey/roost_review.html

sandbox=""
[ "$(id -u)" -ne 0 ] || sandbox=--no-sandbox
"$chromium" --headless --disable-gpu $sandbox --no-first-run --disable-background-networking \
  --window-size=1280,1000 --user-data-dir="$dir/profile" --dump-dom "file://$page#selftest-perf" \
  2>/dev/null > "$dir/dom.html"
report=$(sed -n 's/.*<pre id="selftest" data-done="1">\(.*\)<\/pre>.*/\1/p' "$dir/dom.html" | tail -1)
[ -n "$report" ] || { echo "review_page: the page did not report" >&2; exit 1; }

awk -v s="$start" -v e="$end" -v b="$(wc -c < "$page")" -v n="$lines" 'BEGIN {
  printf "%d lines: roost-review %.1f s, page %.1f MB\n", n, e - s, b / 1e6 }'
echo "$report" | tr -d '{}"' | tr ',' '\n' | sed 's/:/ /' | awk '{ printf "  %-20s %s\n", $1, $2 }'
