#!/usr/bin/env bash
# Times the walk with fates (-patches, -mortality) against the walk without
# them on the 10^9-move study of bench/time_density.sh: a 1000 x 1000
# landscape (inside its frame), -shift_size 1000, 10^4 points x 10^5 moves,
# every CPU. The runs alternate (plain, with fates, plain, ...), so that a
# change in the machine's load falls on both alike, and every figure is the
# median of the ratios pair by pair:
#   - the rate the summary prints: the moves taken over the walk's seconds
#     (a dead point takes no more), which is the cost of a move where most
#     points live (where most die early, the walk's seconds are mostly the
#     tables' build, and this rate is that of a short walk),
#   - the whole process's wall seconds.
# The layers: 100 patches of 20 x 20 cells; chances of death drawn
# log-uniformly in [10^-4, 10^-3] on every cell but the patches and one
# cell in ten (`roads`), the same on every cell (`everywhere`), and 10^-6
# on every cell (`rare`, where most points walk to the end, each move
# taking its death draw).
# With BASE=BUILD2 it also times the plain walk of BUILD against BUILD2's
# (another checkout's build), to show the walk without fates unchanged.
#
#   bench/time_fates.sh BUILD [RUNS]        (BASE=BUILD2 for the plain pair)
#
# BUILD is a release build (density/random_move_density in it); RUNS
# (default 5) the pairs of each case.
# Needs: bash, coreutils, awk.
set -euo pipefail
export LC_ALL=C

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD [RUNS]   (BASE=BUILD2 for the plain walk against another build)" >&2
  exit 2
fi
bench=$(realpath "$(dirname "$0")")
density="$(realpath "$1")/density/random_move_density"
runs=${2:-5}
base=${BASE:+$(realpath "$BASE")/density/random_move_density}
. "$bench/timing.sh"  # median

work=$(mktemp -d "${TMPDIR:-/tmp}/time_fates.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$bench/landscape.sh" 1000 m.txt
awk 'BEGIN { srand(3); for (k = 0; k < 10000; k++) printf "%d %d\n", int(rand() * 1000), int(rand() * 1000) }' > c.txt
# layer KIND: a 1002 x 1002 layer, frame 0.
layer() {
  awk -v kind="$1" 'BEGIN {
    srand(11); w = 1002
    for (r = 0; r < w; r++) {
      line = ""
      for (c = 0; c < w; c++) {
        x = r - 1; y = c - 1; patch = x % 100 < 20 && y % 100 < 20
        v = "0"
        if (r > 0 && c > 0 && r < w - 1 && c < w - 1) {
          if (kind == "patches") { if (patch) v = int(x / 100) * 10 + int(y / 100) + 1 }
          else if (kind == "rare") v = "1e-06"
          else {
            chance = sprintf("%.6g", 1e-4 * exp(rand() * log(10)))
            v = (kind == "roads" && (patch || rand() < 0.1)) ? "0" : chance
          }
        }
        line = line (c ? " " : "") v
      }
      print line
    }
  }' > "$2"
}
layer patches p.txt
layer roads roads.txt
layer everywhere everywhere.txt
layer rare rare.txt

study=(-matrix m.txt -original_coordinate c.txt -num_of_point 10000 -num_of_move 100000
  -shift_size 1000 -threads 0 -seed 1 -out v.npy)

# run PROGRAM [OPTIONS...]: one run; prints "rate wall" (moves/s, seconds).
run() {
  local start end line
  start=$(date +%s.%N)
  line=$("$@" 2>&1 | grep -E ' moves/s$') || { echo "$* failed" >&2; return 1; }
  end=$(date +%s.%N)
  awk -v line="$line" -v start="$start" -v end="$end" 'BEGIN {
    n = split(line, field, ", "); split(field[n], rate, " ")
    print rate[1], end - start
  }'
}

# pair NAME "A..." "B...": RUNS pairs of A then B; the medians of A / B.
pair() {
  local a b rates=() wall=()
  for ((k = 0; k < runs; k++)); do
    read -r ar aw < <(eval run "$2")
    read -r br bw < <(eval run "$3")
    rates+=("$(awk -v a="$ar" -v b="$br" 'BEGIN { print a / b }')")
    wall+=("$(awk -v a="$aw" -v b="$bw" 'BEGIN { print a / b }')")
  done
  printf '%-44s rate %.2f x, wall %.2f x\n' "$1" "$(median "${rates[@]}")" "$(median "${wall[@]}")"
}

plain='"$density" "${study[@]}"'
echo "== against the walk without fates, medians of $runs pairs"
pair "-patches -connectivity" '"$density" "${study[@]}" -patches p.txt -connectivity l.csv' "$plain"
for kind in roads everywhere rare; do
  pair "-mortality ($kind) -deaths" \
    '"$density" "${study[@]}" -mortality '"$kind"'.txt -deaths d.npy' "$plain"
  pair "-patches -connectivity -mortality ($kind) -deaths" \
    '"$density" "${study[@]}" -patches p.txt -connectivity l.csv -mortality '"$kind"'.txt -deaths d.npy' \
    "$plain"
done
if [[ -n $base ]]; then
  echo "== the walk without fates against $BASE's"
  pair "plain" "$plain" '"$base" "${study[@]}"'
fi
