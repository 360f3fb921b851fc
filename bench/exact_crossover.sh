#!/usr/bin/env bash
# Where the exact answer and sampling cost the same: random_move_density
# -exact for 100 points on spread-out cells (so that every cell is
# reached) against sampling N points on uniform random starts, both 1000
# moves on a 1000 x 1000 landscape (inside its frame), -shift_size 1000,
# whole process against whole process (the matrix read included), run in
# turn so that a change in the machine's load falls on both alike. For
# each N it prints the medians of the wall seconds and of the ratios
# exact / sampling, pair by pair: the cross-over is the N where the ratio
# passes 1.
#
#   bench/exact_crossover.sh BUILD [RUNS] [THREADS] [N ...]
#
# BUILD is a release build (density/ in it); RUNS (default 5) the pairs of
# each N; THREADS (default 0: every CPU) the -threads of both; N (default
# 500000 700000 1000000) the points sampled. Needs bash, coreutils and awk.
set -euo pipefail
export LC_ALL=C

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD [RUNS] [THREADS] [N ...]" >&2
  exit 2
fi
bench=$(realpath "$(dirname "$0")")
density="$(realpath "$1")/density/random_move_density"
runs=${2:-5}
threads=${3:-0}
shift $(($# < 3 ? $# : 3))
points=("$@")
[[ ${#points[@]} -gt 0 ]] || points=(500000 700000 1000000)

work=$(mktemp -d "${TMPDIR:-/tmp}/exact_crossover.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$bench/landscape.sh" 1000 m.txt
awk 'BEGIN { for (i = 0; i < 10; i++) for (j = 0; j < 10; j++) printf "%d %d\n", 50 + 100 * i, 50 + 100 * j }' > spread.txt

. "$bench/timing.sh"  # median, wall

common=(-matrix m.txt -num_of_move 1000 -shift_size 1000 -threads "$threads")
for n in "${points[@]}"; do
  awk -v n="$n" 'BEGIN { srand(5); for (k = 0; k < n; k++) printf "%d %d\n", int(rand() * 1000), int(rand() * 1000) }' > starts.txt
  es=() ss=() ratios=()
  for ((k = 0; k < runs; k++)); do
    e=$(wall "$density" "${common[@]}" -original_coordinate spread.txt -num_of_point 100 -exact -out e.npy)
    s=$(wall "$density" "${common[@]}" -original_coordinate starts.txt -num_of_point "$n" -seed 1 -out s.npy)
    es+=("$e") ss+=("$s") ratios+=("$(awk -v e="$e" -v s="$s" 'BEGIN { print e / s }')")
  done
  printf 'N = %s: exact %.3f s, sampling %.3f s, exact / sampling %.2f (median of the pairs)\n' \
    "$n" "$(median "${es[@]}")" "$(median "${ss[@]}")" "$(median "${ratios[@]}")"
done
