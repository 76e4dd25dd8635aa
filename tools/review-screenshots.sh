#!/usr/bin/env bash
# Makes the two pictures of docs/review.md again: a synthetic survey of three
# sites with two nights each (roost-synth -snr 2,20, fixed seeds), classified
# by roost; then four cards of its review page, in the cleaned and the raw
# view, taken by headless Chromium:
#   - a clear LT call the model called LT (confirmed),
#   - a faint LT call (8–12 dB, faint but there to see) that it called
#     "Non-bat" (corrected to LT),
#   - an LT call of 10 dB or more that it left "Possible LT",
#   - a clear ST image it called ST (confirmed);
# each the first such image in table order; then the large view of the
# first, called Non-bat. The four are named on standard output with the
# generator's SNR, for the caption.
#   tools/review-screenshots.sh [build-dir]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
docs=$root/docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/tools/install-browser-tools.sh" >/dev/null

survey=$work/survey
seed=0
for site in east north west; do
  for night in 1 2; do
    seed=$((seed + 1))
    "$build/roost-synth" -n 300 -o "$survey/$site/night$night" -seed $((4300 + seed)) -snr 2,20 \
      >/dev/null 2>&1
  done
done
"$build/roost" "$survey" 2>/dev/null
"$build/roost-review" "$survey/roost_v2_results.csv" 2>/dev/null

# The four cards, as "Folder/Filename SNR" lines in the order above.
picks=$(python3 - "$survey" <<'PY'
import csv, glob, os, sys
survey = sys.argv[1]
truth = {}
for labels in glob.glob(os.path.join(survey, "*", "night*", "labels.csv")):
    base = os.path.relpath(os.path.dirname(labels), survey)
    for r in csv.DictReader(open(labels, encoding="utf-8-sig")):
        truth[f"{base}/{r['Folder']}/{r['Filename']}"] = (r["Category"], float(r["SNR"]))
rows = list(csv.DictReader(open(os.path.join(survey, "roost_v2_results.csv"), encoding="utf-8-sig")))
wanted = [
    lambda label, snr, got: label == "LT" and snr >= 12 and got == "LT",
    lambda label, snr, got: label == "LT" and 8 <= snr < 12 and got == "Non-bat",
    lambda label, snr, got: label == "LT" and snr >= 10 and got == "Possible LT",
    lambda label, snr, got: label == "ST" and snr >= 12 and got == "ST",
]
for want in wanted:
    for r in rows:
        name = f"{r['Folder']}/{r['Filename']}"
        label, snr = truth[name]
        if want(label, snr, r["Category"]):
            print(name, snr, label)
            break
    else:
        sys.exit("no image for one of the four cards")
PY
)
echo "$picks"
read -r -a names <<<"$(echo "$picks" | awk '{print $1}' | paste -sd' ')"
only=$(IFS=,; echo "${names[*]}")
view="#view;only:$only;decide:${names[0]}=LT;decide:${names[1]}=LT;decide:${names[3]}=ST"

page="file://$survey/roost_review.html"
shot() {  # shot URL PNG
  chromium --headless --disable-gpu --no-sandbox --no-first-run --hide-scrollbars \
    --disable-background-networking --user-data-dir="$work/profile-$(basename "$2")" --window-size=1300,1110 \
    --virtual-time-budget=8000 --screenshot="$2" "$1" 2>/dev/null
}
shot "$page$view" "$docs/review-survey.png"
shot "$page$view;raw" "$docs/review-survey-raw.png"
# The large view of the clear LT card called Non-bat: its zooms, the
# reference calls and the hint.
shot "$page#view;decide:${names[0]}=Non-bat;zoom:${names[0]}" "$docs/review-zoom.png"
echo "pictures written to $docs"
