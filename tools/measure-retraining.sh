#!/usr/bin/env bash
# Measures the retraining loop of docs/training.md on synthetic surveys whose
# true labels are known, the way a user would run it:
#   1. draws a shifted site (SITE_OPTS: another noise mix, SNR range and
#      category mix than the default world) and, separately, the default
#      world: a survey of 1 000 images and 10 000 held-out images of each
#      (with 2 000 a model's loss on the default world read 1.1 points where
#      10 000 showed 0.3: too few to hold a 1-point rule);
#   2. runs roost on the survey and makes review exports (roost's table with
#      the "Reviewed" column) in which a person has decided the first 100,
#      300 or 1 000 rows, with two kinds of reviewer: one who gives the true
#      label ("truth") and one who marks every call below 8 dB as Non-bat
#      ("faint-as-noise"); the other rows stay unreviewed;
#   3. retrains with roost-train's defaults from the compiled-in model, as
#      the loop is followed (the gate on: a refused model, or one that
#      learned nothing, is not written, and the default model is measured
#      in its place; the gate's verdict is recorded);
#   4. compares the default model and the retrained one with roost-eval
#      -baseline on the held-out images of the same world and of the
#      default world, against the true labels.
# The summary table goes to standard output (and $WORK/summary.md); every
# report stays in $WORK.
#
# usage: tools/measure-retraining.sh   environment: BUILD (default
# build-measure), WORK (default a temporary folder, kept), THREADS (6),
# SITE_OPTS, SITE2_OPTS, SIZES ("100 300 1000"), WORLDS ("site site2 default"), TRAIN_OPTS
# (extra roost-train options, for trying other settings).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-measure}
threads=${THREADS:-6}
work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/roost-measure.XXXXXX")}
site_opts=${SITE_OPTS:--confusable 1 -snr 8,24 -mix LT=2,ST=2,Both=3,Bat=1,Non-bat=2}
# A second shifted site that no setting was chosen on: fainter and louder
# calls, more ST and other bats, more noise but no rain or rustle.
site2_opts=${SITE2_OPTS:--confusable 0.5 -snr 4,30 -mix LT=1,ST=3,Both=1,Bat=3,Non-bat=4 -without rain,rustle}
sizes=${SIZES:-100 300 1000}
worlds=${WORLDS:-site site2 default}
read -r -a train_opts <<< "${TRAIN_OPTS:-}"
mkdir -p "$work"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DROOST_TESTS=OFF >/dev/null
cmake --build "$build" --target roost roost-synth roost-train roost-eval -j "$threads" >/dev/null

# World name, its roost-synth options and seeds (survey, held-out).
draw() {
  local name=$1 seed=$2 opts=$3
  if [ ! -f "$work/$name-survey/labels.csv" ]; then
    # shellcheck disable=SC2086
    "$build/roost-synth" -n 1000 -seed "$seed" $opts -o "$work/$name-survey" 2>/dev/null
    # shellcheck disable=SC2086
    "$build/roost-synth" -n 10000 -seed $((seed + 1)) $opts -o "$work/$name-test" 2>/dev/null
    "$build/roost" "$work/$name-survey" 2>/dev/null || true
  fi
}
draw site 3001 "$site_opts"
draw site2 3201 "$site2_opts"
draw default 3101 ""

# A review export of the survey: roost's table, the first COUNT rows
# decided by the reviewer KIND.
export_review() {
  python3 - "$1" "$2" "$3" "$4" <<'PY'
import csv, sys
survey, count, kind, out = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
truth = {}
for r in csv.DictReader(open(f"{survey}/labels.csv", encoding="utf-8-sig")):
    truth[(r["Folder"], r["Filename"])] = (r["Category"], float(r["SNR"]))
with open(f"{survey}/roost_v2_results.csv", encoding="utf-8-sig", newline="") as f:
    rows = list(csv.reader(f))
header, body = rows[0], rows[1:]
with open(out, "w", encoding="utf-8", newline="") as f:
    f.write("\ufeff")
    w = csv.writer(f, lineterminator="\n")
    w.writerow(header + ["Reviewed", "Note"])
    for i, r in enumerate(body):
        reviewed = ""
        if i < count:
            label, snr = truth[(r[0], r[1])]
            if kind == "faint-as-noise" and label != "Non-bat" and snr < 8:
                label = "Non-bat"
            reviewed = "confirmed" if label == r[2] else "corrected"
            r = [r[0], r[1], label] + r[3:]
        w.writerow(r + [reviewed, ""])
PY
}

# "A | B" of one figure line of a roost-eval -baseline report: the shares only.
figure() {
  grep -F "| $2 |" "$1" | head -1 | awk -F'|' '{
    split($3, a, " "); split($4, b, " "); printf "%s → %s", a[1], b[1] }'
}

# The change in clear rows right between the two models of a roost-eval
# -baseline report, in points, with its 95 % interval from the rows that
# changed (the same images judged twice, so much narrower than the two
# figures' own intervals): "+1.18 [0.71, 1.65]".
paired() {
  python3 - "$1" "$2" <<'PY'
import csv, math, sys
report, labels = sys.argv[1], sys.argv[2]
snr = {}
for r in csv.DictReader(open(labels, encoding="utf-8-sig")):
    snr[r["Folder"] + "/" + r["Filename"]] = float(r["SNR"])
clear = sum(1 for v in snr.values() if v >= 12)
gained = lost = 0
for line in open(report, encoding="utf-8"):
    cells = [c.strip() for c in line.split("|")]
    if len(cells) >= 6 and snr.get(cells[1], 0) >= 12:
        gained += cells[5] == "now right"
        lost += cells[5] == "now wrong"
change = 100 * (gained - lost) / clear
half = 196 * math.sqrt(gained + lost) / clear
print(f"{change:+.2f} [{change - half:+.2f}, {change + half:+.2f}]")
PY
}

summary="$work/summary.md"
{
  echo "| world | reviewed | reviewer | gate | same world: clear right | change, points | same world: all right | same world: clear Non-bat in LT/ST/Both | default world: clear right | change, points | default world: clear Non-bat in LT/ST/Both | minutes |"
  echo "|---|---:|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
} > "$summary"
for world in $worlds; do
  for n in $sizes; do
    for kind in truth faint-as-noise; do
      run="$work/$world-$n-$kind"
      export_review "$work/$world-survey" "$n" "$kind" "$work/$world-survey/review-$n-$kind.csv"
      start=$(date +%s)
      status=0
      rm -f "$run.weights"
      "$build/roost-train" -labels "$work/$world-survey/review-$n-$kind.csv" -o "$run.weights" \
        -threads "$threads" "${train_opts[@]}" 2> "$run.log" || status=$?
      minutes=$(awk -v s="$start" -v e="$(date +%s)" 'BEGIN { printf "%.1f", (e - s) / 60 }')
      case $status in
        0) gate=passed
           if grep -q '"yes" levels raised' "$run.log"; then gate="passed, yes raised"; fi ;;
        3) gate=refused ;;
        4) gate="nothing learned" ;;
        *) echo "measure: roost-train failed, see $run.log" >&2
           exit 1 ;;
      esac
      # Nothing written: the survey keeps the default model.
      if [ "$status" -ne 0 ]; then "$build/roost-train" -save-default "$run.weights" 2>/dev/null; fi
      "$build/roost-eval" -weights "$run.weights" -baseline default -threads "$threads" \
        -labels "$work/$world-test/labels.csv" > "$run.same.md" 2>/dev/null || true
      "$build/roost-eval" -weights "$run.weights" -baseline default -threads "$threads" \
        -labels "$work/default-test/labels.csv" > "$run.default.md" 2>/dev/null || true
      echo "| $world | $n | $kind | $gate" \
        "| $(figure "$run.same.md" "clear rows (SNR ≥ 12 dB) in the right category")" \
        "| $(paired "$run.same.md" "$work/$world-test/labels.csv")" \
        "| $(figure "$run.same.md" "rows in the right category")" \
        "| $(figure "$run.same.md" "clear Non-bat rows put in LT, ST or Both")" \
        "| $(figure "$run.default.md" "clear rows (SNR ≥ 12 dB) in the right category")" \
        "| $(paired "$run.default.md" "$work/default-test/labels.csv")" \
        "| $(figure "$run.default.md" "clear Non-bat rows put in LT, ST or Both")" \
        "| $minutes |" >> "$summary"
      tail -1 "$summary" >&2
    done
  done
done
cat "$summary"
echo "measure: reports in $work" >&2
