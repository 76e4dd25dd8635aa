#!/usr/bin/env bash
# Measures what the review page's teach queue saves: how many reviewed rows
# a person working through it needs for a retraining's gain, against a
# person who reviews rows in a random order. On a survey of the shifted site
# of measure-retraining.sh (3 000 images in 15 folders, seed 3011):
#   1. roost classifies it and roost-review makes its page;
#   2. tools/teach-order.js runs the page's own teach.js on the page's data:
#      the person reviews the 50 cards of the queue, the queue is taken
#      again (its folders with few reviewed images change), and so on;
#      the random orders are shuffles of the table with seeds 1 to RANDOMS;
#   3. for each order and each size, a review export of its first rows
#      (true labels), roost-train with its defaults, and roost-eval
#      -baseline on the site's 10 000 held-out images, as
#      measure-retraining.sh does;
#   4. the gain in clear images right against reviewed rows, per order; for
#      each size of the teach order, the rows a random order needs for the
#      same gain (the random orders' mean gain, interpolated linearly
#      between sizes).
# The table goes to standard output (and $WORK/teach-summary.md).
#
# usage: tools/measure-teach.sh   environment: BUILD (default
# build-measure), WORK (default a temporary folder, kept; the site's
# held-out images are reused from measure-retraining.sh's WORK), THREADS
# (5), SIZES ("25 50 100 200 300 500 800"), RANDOMS (3), REVIEWER (truth or
# faint-as-noise), TRAIN_OPTS.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-measure}
threads=${THREADS:-5}
work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/roost-measure.XXXXXX")}
site_opts=${SITE_OPTS:--confusable 1 -snr 8,24 -mix LT=2,ST=2,Both=3,Bat=1,Non-bat=2}
sizes=${SIZES:-25 50 100 200 300 500 800}
randoms=${RANDOMS:-3}
reviewer=${REVIEWER:-truth}
read -r -a train_opts <<< "${TRAIN_OPTS:-}"
mkdir -p "$work"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DROOST_TESTS=OFF >/dev/null
cmake --build "$build" --target roost roost-review roost-synth roost-train roost-eval \
  -j "$threads" >/dev/null
# shellcheck source=tools/retraining-common.sh
source tools/retraining-common.sh

# The site's held-out images (seed 3002) are measure-retraining.sh's.
draw site 3001 "$site_opts"
survey="$work/teach-survey"
if [ ! -f "$survey/labels.csv" ]; then
  # shellcheck disable=SC2086
  "$build/roost-synth" -n 3000 -seed 3011 $site_opts -o "$survey" 2>/dev/null
  "$build/roost" "$survey" 2>/dev/null || true
fi
"$build/roost-review" -o "$survey/page.html" "$survey/roost_v2_results.csv" 2>/dev/null
largest=$(tr ' ' '\n' <<< "$sizes" | sort -n | tail -1)
node tools/teach-order.js "$survey/page.html" "$largest" > "$survey/order-teach.txt"
orders=(teach)
for seed in $(seq 1 "$randoms"); do
  python3 - "$survey/roost_v2_results.csv" "$seed" > "$survey/order-random$seed.txt" <<'PY'
import csv, random, sys
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    rows = [(r[0], r[1]) for r in list(csv.reader(f))[1:]]
random.Random(int(sys.argv[2])).shuffle(rows)
for folder, name in rows:
    print(f"{folder}\t{name}")
PY
  orders+=("random$seed")
done

summary="$work/teach-summary.md"
{
  echo "| order | reviewed | gate | clear right | change, points | clear Non-bat in LT/ST/Both | minutes |"
  echo "|---|---:|---|---:|---:|---:|---:|"
} > "$summary"
for order in "${orders[@]}"; do
  for n in $sizes; do
    run="$work/teach-$order-$n-$reviewer"
    export="$survey/review-$order-$n-$reviewer.csv"
    export_review "$survey" "$n" "$reviewer" "$export" "$survey/order-$order.txt"
    start=$(date +%s)
    gate=$(retrain "$export" "$run.weights" "$run.log" "${train_opts[@]}")
    minutes=$(awk -v s="$start" -v e="$(date +%s)" 'BEGIN { printf "%.1f", (e - s) / 60 }')
    "$build/roost-eval" -weights "$run.weights" -baseline default -threads "$threads" \
      -labels "$work/site-test/labels.csv" > "$run.same.md" 2>/dev/null || true
    echo "| $order | $n | $gate" \
      "| $(figure "$run.same.md" "clear rows (SNR ≥ 12 dB) in the right category")" \
      "| $(paired "$run.same.md" "$work/site-test/labels.csv")" \
      "| $(counts "$run.same.md" "clear Non-bat rows put in LT, ST or Both")" \
      "| $minutes |" >> "$summary"
    tail -1 "$summary" >&2
  done
done

# Rows a random order needs for each gain of the teach order.
python3 - "$summary" <<'PY' | tee -a "$summary"
import collections, sys
gain = collections.defaultdict(dict)
for line in open(sys.argv[1], encoding="utf-8"):
    cells = [c.strip() for c in line.split("|")]
    if len(cells) > 5 and cells[2].isdigit():
        gain[cells[1]][int(cells[2])] = float(cells[5].split()[0])
randoms = [o for o in gain if o.startswith("random")]
sizes = sorted(gain["teach"])
mean = [sum(gain[o][n] for o in randoms) / len(randoms) for n in sizes]

def rows_for(g):
    # The first crossing of the random mean curve, linear between sizes;
    # 0 for no gain, and below the smallest size it is not measured.
    if g <= 0:
        return 0
    points = list(zip(sizes, mean))
    if points[0][1] >= g:
        return None
    for (n0, g0), (n1, g1) in zip(points, points[1:]):
        if g1 >= g:
            return n0 + (n1 - n0) * (g - g0) / (g1 - g0)
    return float("inf")

print()
print("| teach rows | teach gain | random gain (mean of %d) | random rows for the teach gain | rows saved |" % len(randoms))
print("|---:|---:|---:|---:|---:|")
for n, m in zip(sizes, mean):
    g = gain["teach"][n]
    r = rows_for(g)
    if r is None:
        need, saved = f"at most {sizes[0]}", f"at most {sizes[0] - n:+d}"
    elif r == float("inf"):
        need, saved = f"more than {sizes[-1]}", f"more than {sizes[-1] - n:+d}"
    else:
        need, saved = f"{r:.0f}", f"{r - n:+.0f}"
    print(f"| {n} | {g:+.2f} | {m:+.2f} | {need} | {saved} |")
PY
echo "measure: reports in $work" >&2
