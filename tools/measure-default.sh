#!/usr/bin/env bash
# Measures a default model the way docs/model.md gives its figures, on sets
# drawn from one base seed B:
#   world 2: six sets of 10 000 images, seeds B+1 .. B+6 (roost-eval -seed);
#   world 2's noise: 100 000 non-bat images, seed B+8;
#   world 1: 10 000 images, seed B+1, and 100 000 non-bat images, seed B+9;
#   the ladder: 300 scenes at 10-60 dB, seed B+7 (world 3).
# Prints one summary table; the reports themselves stay in OUT.
#
# usage: tools/measure-default.sh WEIGHTS B [OUT]   (OUT default measure-B)
# environment: BUILD (default build-model), THREADS (default 4), SETS (a
#              folder that keeps the drawn sets, for measuring several
#              models on them; by default they are drawn in OUT and removed)
set -euo pipefail
weights=$(realpath "$1")
base=$2
cd "$(dirname "$0")/.."
out=${3:-measure-$base}
build=${BUILD:-build-model}
threads=${THREADS:-4}
mkdir -p "$out"
sets=${SETS:-$out}
mkdir -p "$sets"

evaluate() {  # NAME roost-eval options...
  local name=$1; shift
  "$build/roost-eval" -weights "$weights" -threads "$threads" "$@" > "$out/$name.txt"
}
draw() {  # FOLDER roost-synth options...
  local folder=$1; shift
  if [ -n "${SETS:-}" ] && [ -e "$sets/$folder.done" ]; then return; fi
  rm -rf "${sets:?}/$folder"
  "$build/roost-synth" -o "$sets/$folder" "$@" > /dev/null 2>&1
  touch "$sets/$folder.done"
}

for k in 1 2 3 4 5 6; do evaluate "w2-$((base + k))" -seed $((base + k)) -n 10000; done
draw noise2 -n 100000 -seed $((base + 8)) -mix Non-bat=1
evaluate noise2 -labels "$sets/noise2/labels.csv"
draw w1 -world 1 -n 10000 -seed $((base + 1))
evaluate w1 -labels "$sets/w1/labels.csv"
draw noise1 -world 1 -n 100000 -seed $((base + 9)) -mix Non-bat=1
evaluate noise1 -labels "$sets/noise1/labels.csv"
draw ladder -n 300 -seed $((base + 7)) -ladder 10,20,30,40,50,60
evaluate ladder -labels "$sets/ladder/labels.csv" -rows "$out/ladder-rows.csv"
if [ -z "${SETS:-}" ]; then
  rm -rf "${out:?}/noise2" "${out:?}/noise1" "${out:?}/w1" "${out:?}/ladder" "$out"/*.done
fi

# "| clear images in the right category | 94.0% (5965 of 6347) |" -> 5965 6347
clear_of() { sed -n 's/^| clear images in the right category | .*(\([0-9]*\) of \([0-9]*\)) |$/\1 \2/p' "$1"; }
possible_of() { sed -n 's/^| all images left Possible … | .*(\([0-9]*\)) |$/\1/p' "$1"; }
noise_of() {  # WHERE ("LT, ST or Both" or "Bat") FILE -> count total
  sed -n "s/^| clear non-bat images put in $1 | \([0-9]*\) of \([0-9]*\) |\$/\1 \2/p" "$2"
}
pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f %%", 100 * a / b }'; }

right=0 clear=0 possible=0 nt=0 nb=0 nn=0 per_set=""
for k in 1 2 3 4 5 6; do
  f=$out/w2-$((base + k)).txt
  read -r r c < <(clear_of "$f")
  right=$((right + r)) clear=$((clear + c)) possible=$((possible + $(possible_of "$f")))
  per_set="$per_set $(pct "$r" "$c")"
  read -r t n < <(noise_of "LT, ST or Both" "$f"); nt=$((nt + t)) nn=$((nn + n))
  read -r b n < <(noise_of "Bat" "$f"); nb=$((nb + b))
done
read -r t2 n2 < <(noise_of "LT, ST or Both" "$out/noise2.txt")
read -r b2 _ < <(noise_of "Bat" "$out/noise2.txt")
read -r w1r w1c < <(clear_of "$out/w1.txt")
read -r t1 n1 < <(noise_of "LT, ST or Both" "$out/noise1.txt")
read -r b1 _ < <(noise_of "Bat" "$out/noise1.txt")

echo "| measure | value |"
echo "|---|---:|"
echo "| world 2 clear right, sets $((base + 1))-$((base + 6)) | $(pct $right $clear) ($right of $clear; per set$per_set) |"
echo "| world 2 \"Possible …\" | $(pct $possible 60000) ($possible of 60000) |"
echo "| world 2 clear noise in a target | $((t2 + nt)) of $((n2 + nn)) ($t2 of $n2 on the noise set) |"
echo "| world 2 clear noise in \"Bat\" | $(pct $((b2 + nb)) $((n2 + nn))) ($b2 of $n2 on the noise set, $nb of $nn on the six) |"
echo "| world 1 clear right | $(pct "$w1r" "$w1c") ($w1r of $w1c); \"Possible …\" $(possible_of "$out/w1.txt") of 10000 |"
echo "| world 1 clear noise in a target, in \"Bat\" | $t1 and $b1 of $n1 |"
echo
sed -n '/^| level /,/^$/p' "$out/ladder.txt"
# Scenes right at a level of 20 dB or more and wrong at a louder one, from
# the rows: Name is level-L/scene_N.bmp.
awk -F, 'NR > 1 {
    split($1, p, "/"); level = substr(p[1], 7) + 0; scene = p[2]
    if (level < 20) next
    right = ($2 == $4)
    if (!(scene in first_right) || level < first_right[scene]) if (right) first_right[scene] = level
    if (!right && (!(scene in last_wrong) || level > last_wrong[scene])) last_wrong[scene] = level
    scenes[scene] = 1
  }
  END {
    n = 0; worse = 0
    for (s in scenes) { n++; if ((s in first_right) && (s in last_wrong) && last_wrong[s] > first_right[s]) worse++ }
    printf "| scenes right at a level from 20 dB up and wrong at a louder one | %d of %d |\n", worse, n
  }' "$out/ladder-rows.csv"
sed -n '/^| right at one level/p' "$out/ladder.txt"
