#!/bin/sh
# Peak resident memory of roost-review on a results table of about MB
# megabytes (lines like roost's, each with its own file name), against the
# table's size.
#
#   bench/review_memory.sh [MB]      (default 50)
#
# REVIEW (default build/roost-review) names the program; GNU time
# (/usr/bin/time) measures it. The table and the page go to a temporary
# folder that is removed afterwards.
set -eu

mb=${1:-50}
review=${REVIEW:-build/roost-review}
[ -x "$review" ] || { echo "review_memory: $review not found; build first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "review_memory: needs GNU time in /usr/bin/time" >&2; exit 2; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/roost-review-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
awk -v bytes=$((mb * 1000000)) 'BEGIN {
  printf "\357\273\277Folder,Filename,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat\n"
  size = 0
  for (i = 0; size < bytes; i++) {
    if (i % 50 == 49) {
      line = sprintf("survey-%03d,rec_%06d.bmp,,,,,,,not an EX7 bat bmp: no BM header (6 bytes),bat-tiny-v2-exp49-ep7,,", i % 17, i)
    } else {
      line = sprintf("survey-%03d,rec_%06d.bmp,LT,Yes,No,0.986,0.001,w64,,bat-tiny-v2-exp49-ep7,Yes,0.937", i % 17, i)
    }
    print line
    size += length(line) + 1
  }
}' > "$dir/table.csv"

/usr/bin/time -v "$review" -o "$dir/page.html" "$dir/table.csv" 2> "$dir/stderr" || {
  echo "review_memory: roost-review failed:" >&2
  tail -5 "$dir/stderr" >&2
  exit 1
}
table=$(wc -c < "$dir/table.csv")
page=$(wc -c < "$dir/page.html")
lines=$(($(wc -l < "$dir/table.csv") - 1))
rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/stderr")
secs=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/stderr")
awk -v t="$table" -v p="$page" -v n="$lines" -v kb="$rss_kb" -v s="$secs" 'BEGIN {
  printf "table %.1f MB (%d lines), page %.1f MB, wall %s, peak RSS %.1f MB: %.1f x the table\n",
    t / 1e6, n, p / 1e6, s, kb * 1024 / 1e6, kb * 1024 / t }'
