# shellcheck shell=bash disable=SC2154
# Sourced by the retraining measurements (measure-retraining.sh,
# measure-teach.sh): review exports made from a synthetic survey's true
# labels, and the figures read from roost-eval -baseline reports. Needs
# $build, $threads and $work.

# Draws world NAME into $work/NAME-survey (1 000 images, classified by
# roost) and $work/NAME-test (10 000 held-out images) with roost-synth's
# OPTS and the seeds SEED and SEED + 1; kept when drawn before.
draw() {
  local name=$1 seed=$2 opts=$3
  if [ ! -f "$work/$name-survey/labels.csv" ]; then
    # shellcheck disable=SC2086
    "$build/roost-synth" -n 1000 -seed "$seed" $opts -o "$work/$name-survey" 2>/dev/null
    "$build/roost" "$work/$name-survey" 2>/dev/null || true
  fi
  if [ ! -f "$work/$name-test/labels.csv" ]; then
    # shellcheck disable=SC2086
    "$build/roost-synth" -n 10000 -seed $((seed + 1)) $opts -o "$work/$name-test" 2>/dev/null
  fi
}

# A review export of SURVEY (roost's table with the "Reviewed" and "Note"
# columns) in which the reviewer KIND has decided COUNT rows: the first
# COUNT of the table, or of ORDER (a file of tab-separated Folder and
# Filename lines, tools/teach-order.js's output) when given. "truth" gives
# the generator's label; "faint-as-noise" marks every call below 8 dB as
# Non-bat, as a person who cannot see it would.
export_review() {
  python3 - "$1" "$2" "$3" "$4" "${5:-}" <<'PY'
import csv, sys
survey, count, kind, out, order = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
truth = {}
for r in csv.DictReader(open(f"{survey}/labels.csv", encoding="utf-8-sig")):
    truth[(r["Folder"], r["Filename"])] = (r["Category"], float(r["SNR"]))
with open(f"{survey}/roost_v2_results.csv", encoding="utf-8-sig", newline="") as f:
    rows = list(csv.reader(f))
header, body = rows[0], rows[1:]
if order:
    chosen = {tuple(line.rstrip("\n").split("\t")) for line in list(open(order, encoding="utf-8"))[:count]}
    if len(chosen) < count:
        sys.exit(f"{order}: fewer than {count} images")
else:
    chosen = {(r[0], r[1]) for r in body[:count]}
with open(out, "w", encoding="utf-8", newline="") as f:
    f.write("\ufeff")
    w = csv.writer(f, lineterminator="\n")
    w.writerow(header + ["Reviewed", "Note"])
    for r in body:
        reviewed = ""
        if (r[0], r[1]) in chosen:
            label, snr = truth[(r[0], r[1])]
            if kind == "faint-as-noise" and label != "Non-bat" and snr < 8:
                label = "Non-bat"
            reviewed = "confirmed" if label == r[2] else "corrected"
            r = [r[0], r[1], label] + r[3:]
        w.writerow(r + [reviewed, ""])
PY
}

# "A → B" of one figure line of a roost-eval -baseline report: the shares only.
figure() {
  grep -F "| $2 |" "$1" | head -1 | awk -F'|' '{
    split($3, a, " "); split($4, b, " "); printf "%s → %s", a[1], b[1] }'
}

# "A → B of N" of a figure line of a roost-eval -baseline report: the counts,
# for the rare noise in targets, whose shares round alike.
counts() {
  local line start new
  line=$(grep -F "| $2 |" "$1" | head -1)
  start=$(cut -d'|' -f3 <<< "$line" | grep -o '[0-9]* of [0-9]*')
  new=$(cut -d'|' -f4 <<< "$line" | grep -o '[0-9]* of [0-9]*')
  printf '%s → %s of %s' "${start%% of*}" "${new%% of*}" "${start##* of }"
}

# "A → B of N" of the clear noise images of the gate's noise set that the
# start and the model written put in "Bat", from roost-train's LOG; "—" for
# a model not written (GATE is retrain's verdict), as the start stays.
noise_set_bat() {
  local line
  case $2 in passed*) ;; *) echo "—"; return ;; esac
  line=$(grep -F 'synthetic noise (' "$1" | tail -1)
  printf '%s of %s' "$(sed -n 's/.*in "Bat" \([0-9]* → [0-9]*\).*/\1/p' <<< "$line")" \
    "$(sed -n 's/.* of \([0-9]*\), in "Bat".*/\1/p' <<< "$line")"
}

# The change in clear rows right between the two models of a roost-eval
# -baseline report, in points, with its 95 % interval from the rows that
# changed (the same images judged twice, so much narrower than the two
# figures' own intervals): "+1.18 [+0.71, +1.65]".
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

# Retrains from the compiled-in model on the review export LABELS into OUT,
# as the loop is followed, logging to LOG; prints the gate's verdict
# ("passed", "passed, yes raised", "refused", "nothing learned"). A model
# not written leaves the compiled-in one, written to OUT for measuring.
# Extra roost-train options follow.
retrain() {
  local labels=$1 out=$2 log=$3 status=0
  shift 3
  rm -f "$out"
  "$build/roost-train" -labels "$labels" -o "$out" -threads "$threads" "$@" 2> "$log" || status=$?
  case $status in
    0) if grep -q '"yes" levels raised' "$log"; then echo "passed, yes raised"; else echo passed; fi ;;
    3) echo refused ;;
    4) echo "nothing learned" ;;
    *) echo "measure: roost-train failed, see $log" >&2
       return 1 ;;
  esac
  if [ "$status" -ne 0 ]; then "$build/roost-train" -save-default "$out" 2>/dev/null; fi
}
