#!/usr/bin/env bash
# Times the exact engine, every figure beside its own floors measured in the
# same process (bench/exact_floor), on a 1000 x 1000 landscape (inside its
# frame), 100 points on spread-out cells, 1000 moves, -shift_size 1000:
#   (a) cell-moves per second (the interior cells times the moves) on every
#       CPU and on one: the engine; the engine with a chance of death on
#       every cell (deaths); the same passes without the arithmetic
#       (floor); one move a pass (plain: no blocking); a copy of the bytes
#       the passes move (stream), and of the bytes a pass a move would move
#       (stream1); each run's ratios to the engine, and their medians;
#   (b) 100 moves from one start on a 4000 x 4000 landscape;
#   (c) the peak memory of 4000 x 4000, 100 points x 1000 moves,
#       -shift_size 65535, against cells x 48 B (/usr/bin/time).
#
#   bench/time_exact.sh BUILD [RUNS]
#
# BUILD is a build folder configured with -DRM_BENCH=ON; RUNS (default 5)
# the runs of (a). Needs awk and GNU time (/usr/bin/time), both in Debian's
# base system.
set -euo pipefail
export LC_ALL=C

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD [RUNS]" >&2
  exit 2
fi
bench=$(realpath "$(dirname "$0")")
floor="$(realpath "$1")/bench/exact_floor"
runs=${2:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/time_exact.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$bench/landscape.sh" 1000 m.txt
awk 'BEGIN { srand(5); for (k = 0; k < 100; k++) printf "%d %d\n", int(rand() * 1000), int(rand() * 1000) }' > c.txt

# The median of numbers, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Each mode's median rate over the runs, and the median of each run's
# ratio of the mode to the engine (a run is the modes' lines after an
# engine line).
summarise() {  # LOG
  for mode in engine deaths floor plain stream stream1; do
    rate=$(awk -v m="$mode" '$1 == m { print $2 }' "$1" | median)
    ratio=$(awk -v m="$mode" '$1 == "engine" { e = $2 } $1 == m { print $2 / e }' "$1" | median)
    printf "  %-7s median %.3g cell-moves/s, %.2f x the engine\n" "$mode" "$rate" "$ratio"
  done
}

for threads in 0 1; do
  echo "== (a) -threads $threads, $runs runs"
  : > "a$threads.log"
  for ((run = 0; run < runs; run++)); do "$floor" m.txt c.txt 100 1000 1000 "$threads" >> "a$threads.log"; done
  summarise "a$threads.log"
done

"$bench/landscape.sh" 4000 big.txt
awk 'BEGIN { srand(5); for (k = 0; k < 100; k++) printf "%d %d\n", int(rand() * 4000), int(rand() * 4000) }' > c100.txt
echo "2000 2000" > one.txt
echo "== (b) 100 moves from one start, 4000 x 4000"
"$floor" big.txt one.txt 1 100 1000 0 engine
echo "== (c) peak memory, 4000 x 4000, 100 points x 1000 moves, -shift_size 65535"
/usr/bin/time -f "  peak %M KiB, %e s" "$floor" big.txt c100.txt 100 1000 65535 0 engine
awk -v f="$(stat -c %s big.txt)" 'BEGIN { printf "  cells x 48 B: %.0f MiB (the file: %.0f MiB)\n", 4002 * 4002 * 48 / 1048576, f / 1048576 }'
