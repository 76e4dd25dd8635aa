#!/usr/bin/env bash
# Measures the retraining loop of docs/training.md on synthetic surveys whose
# true labels are known, the way a user would run it:
#   1. draws a shifted site (SITE_OPTS: another noise mix, SNR range and
#      category mix than the default world), two more shifted sites that no
#      setting was chosen on (SITE2_OPTS, SITE3_OPTS, the latter with world
#      3's loud calls) and, separately, the default world: a survey of 1 000
#      images and 10 000 held-out images of each
#      (with 2 000 a model's loss on the default world read 1.1 points where
#      10 000 showed 0.3: too few to hold a 1-point rule);
#   2. runs roost on the survey and makes review exports (roost's table with
#      the "Reviewed" column) in which a person has decided the first 100,
#      300, 500 or 1 000 rows, with two kinds of reviewer: one who gives the true
#      label ("truth") and one who marks every call below 8 dB as Non-bat
#      ("faint-as-noise"); the other rows stay unreviewed;
#   3. retrains with roost-train's defaults from the compiled-in model, as
#      the loop is followed (the gate on: a refused model, or one that
#      learned nothing, is not written, and the default model is measured
#      in its place; the gate's verdict is recorded);
#   4. compares the default model and the retrained one with roost-eval
#      -baseline on the held-out images of the same world and of the
#      default world, against the true labels; and, on a shifted world's
#      held-out images, the retrained model against the one retrained on as
#      many truth-reviewed rows of the default world (the same fine-tune
#      without a row of the site: what the site's own rows added).
# The summary table goes to standard output (and $WORK/summary.md); every
# report stays in $WORK.
#
# usage: tools/measure-retraining.sh   environment: BUILD (default
# build-measure), WORK (default a temporary folder, kept; drawn worlds are
# reused), THREADS (5), SITE_OPTS, SITE2_OPTS, SITE3_OPTS, SIZES
# ("100 300 500 1000"), WORLDS ("site site2 site3 default"), REVIEWERS
# ("truth faint-as-noise"), TRAIN_OPTS (extra roost-train options, for
# trying other settings), TAG (a prefix of the runs' files and of the
# summary, so that several settings can share one WORK).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-measure}
threads=${THREADS:-5}
work=${WORK:-$(mktemp -d "${TMPDIR:-/tmp}/roost-measure.XXXXXX")}
site_opts=${SITE_OPTS:--confusable 1 -snr 8,24 -mix LT=2,ST=2,Both=3,Bat=1,Non-bat=2}
# A second shifted site that no setting was chosen on: fainter and louder
# calls, more ST and other bats, more noise but no rain or rustle.
site2_opts=${SITE2_OPTS:--confusable 0.5 -snr 4,30 -mix LT=1,ST=3,Both=1,Bat=3,Non-bat=4 -without rain,rustle}
# A third, with world 3's loud calls: more LT and Both, a mid SNR range, every
# noise family, more confusable noise than site2.
site3_opts=${SITE3_OPTS:--world 3 -confusable 0.7 -snr 6,28 -mix LT=3,ST=1,Both=2,Bat=2,Non-bat=3}
sizes=${SIZES:-100 300 500 1000}
worlds=${WORLDS:-site site2 site3 default}
reviewers=${REVIEWERS:-truth faint-as-noise}
tag=${TAG:-}
read -r -a train_opts <<< "${TRAIN_OPTS:-}"
mkdir -p "$work"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DROOST_TESTS=OFF >/dev/null
cmake --build "$build" --target roost roost-synth roost-train roost-eval -j "$threads" >/dev/null
# shellcheck source=tools/retraining-common.sh
source tools/retraining-common.sh

for world in $worlds; do
  case $world in
    site) draw site 3001 "$site_opts" ;;
    site2) draw site2 3201 "$site2_opts" ;;
    site3) draw site3 3301 "$site3_opts" ;;
    default) ;;
    *) echo "measure: unknown world $world" >&2; exit 2 ;;
  esac
done
draw default 3101 ""

summary="$work/${tag}summary.md"
{
  echo "| world | reviewed | reviewer | gate | same world: clear right | change, points | against the default world's rows | same world: all right | same world: clear Non-bat in LT/ST/Both | default world: clear right | change, points | default world: clear Non-bat in LT/ST/Both | gate's noise set: clear Non-bat in Bat | minutes |"
  echo "|---|---:|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
} > "$summary"
# The default world first: its models, trained on as many of its own rows
# with true labels, are the control for each shifted world's (what a fine-tune gains there
# without a single row of the site).
ordered=""
for world in $worlds; do
  if [ "$world" = default ]; then ordered="default $ordered"; else ordered="$ordered $world"; fi
done
for world in $ordered; do
  for n in $sizes; do
    for kind in $reviewers; do
      run="$work/$tag$world-$n-$kind"
      export_review "$work/$world-survey" "$n" "$kind" "$work/$world-survey/${tag}review-$n-$kind.csv"
      start=$(date +%s)
      gate=$(retrain "$work/$world-survey/${tag}review-$n-$kind.csv" "$run.weights" "$run.log" \
        "${train_opts[@]}")
      minutes=$(awk -v s="$start" -v e="$(date +%s)" 'BEGIN { printf "%.1f", (e - s) / 60 }')
      "$build/roost-eval" -weights "$run.weights" -baseline default -threads "$threads" \
        -labels "$work/$world-test/labels.csv" > "$run.same.md" 2>/dev/null || true
      "$build/roost-eval" -weights "$run.weights" -baseline default -threads "$threads" \
        -labels "$work/default-test/labels.csv" > "$run.default.md" 2>/dev/null || true
      control="$work/${tag}default-$n-truth.weights" against="—"
      if [ "$world" != default ] && [ -f "$control" ]; then
        "$build/roost-eval" -weights "$run.weights" -baseline "$control" -threads "$threads" \
          -labels "$work/$world-test/labels.csv" > "$run.control.md" 2>/dev/null || true
        against=$(paired "$run.control.md" "$work/$world-test/labels.csv")
      fi
      echo "| $world | $n | $kind | $gate" \
        "| $(figure "$run.same.md" "clear rows (SNR ≥ 12 dB) in the right category")" \
        "| $(paired "$run.same.md" "$work/$world-test/labels.csv")" \
        "| $against" \
        "| $(figure "$run.same.md" "rows in the right category")" \
        "| $(counts "$run.same.md" "clear Non-bat rows put in LT, ST or Both")" \
        "| $(figure "$run.default.md" "clear rows (SNR ≥ 12 dB) in the right category")" \
        "| $(paired "$run.default.md" "$work/default-test/labels.csv")" \
        "| $(counts "$run.default.md" "clear Non-bat rows put in LT, ST or Both")" \
        "| $(noise_set_bat "$run.log" "$gate")" \
        "| $minutes |" >> "$summary"
      tail -1 "$summary" >&2
    done
  done
done
cat "$summary"
echo "measure: reports in $work" >&2
