#!/bin/sh
# Times a whole run of roost over N synthetic EX7 images of STEPS steps:
# images/s and peak resident memory.
#
#   bench/whole_run.sh [N [STEPS]]     (defaults 10000 and 300)
#
# ROOST (default build/roost) and MAKE_IMAGES (default
# build/bench/make_images) name the programs. The images go to a temporary
# folder that is removed afterwards.
set -eu

n=${1:-10000}
steps=${2:-300}
roost=${ROOST:-build/roost}
make_images=${MAKE_IMAGES:-build/bench/make_images}
for tool in "$roost" "$make_images"; do
  [ -x "$tool" ] || { echo "whole_run: $tool not found; build first" >&2; exit 2; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/roost-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
mkdir "$dir/images"
"$make_images" "$dir/images" "$n" "$steps"

# Read the images once so the timed run does not measure the disk.
find "$dir/images" -type f -exec cat {} + > /dev/null

status=0
if [ -x /usr/bin/time ]; then
  /usr/bin/time -v "$roost" -o "$dir/results.csv" "$dir/images" 2> "$dir/stderr" || status=$?
  secs=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/stderr" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/stderr")
else
  # No GNU time: wall clock from date, peak memory from /proc while it runs.
  start=$(date +%s.%N)
  "$roost" -o "$dir/results.csv" "$dir/images" 2> "$dir/stderr" &
  pid=$!
  rss_kb=0
  while kill -0 "$pid" 2> /dev/null; do
    hwm=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$pid/status" 2> /dev/null || true)
    [ -n "$hwm" ] && [ "$hwm" -gt "$rss_kb" ] && rss_kb=$hwm
    sleep 0.05
  done
  wait "$pid" || status=$?
  secs=$(echo "$(date +%s.%N) $start" | awk '{ print $1 - $2 }')
fi

if [ "$status" -ne 0 ]; then
  echo "whole_run: roost exited with status $status:" >&2
  tail -5 "$dir/stderr" >&2
  exit 1
fi
lines=$(($(wc -l < "$dir/results.csv") - 1))
echo "$n images of $steps steps, $lines result lines, $(nproc) processors"
awk -v n="$n" -v s="$secs" -v kb="$rss_kb" 'BEGIN {
  printf "wall %.2f s, %.0f images/s, peak RSS %.1f MiB\n", s, n / s, kb / 1024 }'
