#!/usr/bin/env bash
# Times random_move_density, every figure a ratio against a baseline
# measured in the same call (the two run in turn, so that a change in the
# machine's load falls on both alike), on a 1000 x 1000 landscape (inside its
# frame) with -shift_size 1000:
#   (a) the walk's moves per second on every CPU and on one (10^4 points x
#       10^5 moves, and x 10^4 on one CPU), as the summary line prints them,
#       against the engine's floors (density_floor: the same walk without
#       counting, and without the draw);
#   (b) only with PEER=SCRIPT: moves per second against a numpy script of
#       the same law, run as `/usr/bin/python3 SCRIPT MATRIX STARTS POINTS
#       MOVES SHIFT` and printing "N M moves/s" for its walk, both as they
#       print them, and whole process against whole process for the same
#       study (the repository has no such script: bring your own);
#   (c) whole process against random_move followed by
#       random_move_plot -density for 1000 points x 10^5 moves, in a folder
#       of the local disk;
#   (d) the peak memory of a 4000 x 4000 landscape, 100 points x 1000
#       moves, -shift_size 65535, against cells x 48 B + the file + 64 MiB.
#
#   bench/time_density.sh BUILD [RUNS]      (PEER=SCRIPT for (b))
#
# BUILD is a release build configured with -DRM_BENCH=ON (density/, bench/,
# plot/ and the random_move binary in it); RUNS (default 3) the runs of each
# command, medians quoted.
# Needs: bash, coreutils, awk, sed, grep, and /usr/bin/time (Debian's
# `time`) for (d); all from scripts/install-deps.sh or any Debian system.
set -euo pipefail
export LC_ALL=C

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD [RUNS]   (PEER=SCRIPT for the numpy comparison)" >&2
  exit 2
fi
bench=$(realpath "$(dirname "$0")")
build=$(realpath "$1")
runs=${2:-3}
peer=${PEER:+$(realpath "$PEER")}
density="$build/density/random_move_density"
floor="$build/bench/density_floor"
python=/usr/bin/python3

work=$(mktemp -d "${TMPDIR:-/tmp}/time_density.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$bench/landscape.sh" 1000 m.txt
awk 'BEGIN { srand(3); for (k = 0; k < 10000; k++) printf "%d %d\n", int(rand() * 1000), int(rand() * 1000) }' > c.txt

# The median of the moves per second that a command's runs printed.
median_rate() {  # FILE
  grep -oE '[0-9.e+]+ moves/s$' "$1" | sed 's/ .*//' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
. "$bench/timing.sh"  # median, wall

# pairs NAME 'PROGRAM' 'BASELINE': RUNS alternating whole runs of each
# (words split as a shell splits them), then the medians of the wall
# seconds of each and of the ratios baseline / program, pair by pair.
pairs() {
  local p b ps=() bs=() ratios=()
  for ((k = 0; k < runs; k++)); do
    p=$(eval wall "$2") || exit 1
    b=$(eval wall "$3") || exit 1
    ps+=("$p") bs+=("$b") ratios+=("$(awk -v p="$p" -v b="$b" 'BEGIN { print b / p }')")
  done
  printf '%s: median %.3f s against %.3f s, %.1f x (median of the pairs)\n' "$1" \
    "$(median "${ps[@]}")" "$(median "${bs[@]}")" "$(median "${ratios[@]}")"
}

echo "== (a) walk: moves/s as the summary prints them, and the floors"
run_density() {  # LOG POINTS MOVES THREADS
  for ((k = 0; k < runs; k++)); do
    "$density" -matrix m.txt -original_coordinate c.txt -num_of_point "$2" -num_of_move "$3" \
      -shift_size 1000 -threads "$4" -seed 1 -out v.npy >> "$1" 2>&1
  done
  echo "random_move_density -threads $4, $2 x $3: median $(median_rate "$1") moves/s"
}
run_density all.log 10000 100000 0
run_density one.log 10000 10000 1
"$floor" m.txt c.txt 10000 100000 1000 0 | sed 's/^/  every CPU: /'
"$floor" m.txt c.txt 10000 10000 1000 1 | sed 's/^/  one CPU:   /'

if [[ -n $peer ]]; then
  echo "== (b) against the numpy script"
  pairs "10^4 points x 200 moves, whole processes" \
    "sh -c 'exec $density -matrix m.txt -original_coordinate c.txt -num_of_point 10000 -num_of_move 200 -shift_size 1000 -out v.npy'" \
    "sh -c 'exec $python $peer m.txt c.txt 10000 200 1000 >> $work/peer.log'"
  peer_rate=$(grep -o '[0-9.]* M moves/s' peer.log | sed 's/ M.*//' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] * 1e6 }')
  ours=$(median_rate all.log)
  echo "numpy script: median $peer_rate moves/s (its walk alone); ours on every CPU: $ours"
  awk -v a="$ours" -v b="$peer_rate" 'BEGIN { printf "rate ratio: %.0f x\n", a / b }'
else
  echo "== (b) skipped: no PEER=SCRIPT"
fi

echo "== (c) against random_move + random_move_plot -density, 1000 points x 10^5 moves"
mkdir files
cp m.txt c.txt files/
# The two programs leave 754 MB of trajectory files, which they are done
# with once counted: they are removed at the end of the run, as a study
# would remove them. Left in place, their writeback to the disk would run
# during the density program's next run and be counted against it.
pairs "whole process" \
  "$density -matrix m.txt -original_coordinate c.txt -num_of_point 1000 -num_of_move 100000 -shift_size 1000 -out v.txt" \
  "sh -c 'cd $work/files && $build/random_move -matrix m.txt -original_coordinate c.txt -num_of_point 1000 -num_of_move 100000 -shift_size 1000 > /dev/null && $build/plot/random_move_plot -matrix m.txt -original_coordinate c.txt -num_of_point 1000 -density d.txt > /dev/null && rm -f p*.txt'"
rm -rf files

echo "== (d) peak memory, 4000 x 4000, 100 points x 1000 moves, -shift_size 65535"
"$bench/landscape.sh" 4000 big.txt
head -100 c.txt > c100.txt
/usr/bin/time -f '%M' -o peak.txt "$density" -matrix big.txt -original_coordinate c100.txt \
  -num_of_point 100 -num_of_move 1000 -shift_size 65535 -out big.npy > /dev/null
awk '{ printf "peak: %.0f MiB\n", $1 / 1024 }' peak.txt
awk -v f="$(stat -c %s big.txt)" 'BEGIN { printf "bound: %.0f MiB (cells x 48 B %.0f + file %.0f + 64)\n", (4002 * 4002 * 48 + f) / 1048576 + 64, 4002 * 4002 * 48 / 1048576, f / 1048576 }'
