#!/usr/bin/env bash
# Times random_move_mpi against random_move on this machine and prints the
# ratios of their wall times (below 1: the MPI job is faster):
#   (a) 30 points x 10^6 moves on a 1000 x 1000 landscape  (target <= 1.11)
#   (b) 10^5 points x 10 moves                              (target <= 1.11)
# each as `mpirun -n 3` with every rank bound to a third of the CPUs against
# one random_move on all of them; and
#   (c) the input broadcast of a 4000 x 4000 landscape to 4 ranks against
#       rank 0's reading of it, as rank 0 times them (mpi_share_timing;
#       target <= 0.5); the whole input phase (rank 0 reading into the
#       node's shared grid, then the broadcast) against rank 0 reading into
#       memory of its own as random_move does; the machine's peak memory for
#       it against cells x 80 B; and the whole job against one that only reads
#   (d) a whole run on that landscape, 8 points x 10 moves, as 2 ranks on
#       this machine (target: at most 0.7 s more than one random_move) and,
#       as root, as 1 rank on each of two nodes joined by TCP
#       (scripts/two_nodes.sh; target: at most 1.0 s more), printed as the
#       median of the differences of wall seconds, job less random_move
#   (e) the same 2-rank job with -exit_keeper 1 against without, for
#       random_move_mpi and for random_move_density_mpi, printed as the
#       median of the ratios of wall seconds (below 1: the keepers save)
# The two sides run alternately, RUNS times each, every run in an empty
# directory, so that a change in the machine's load falls on both alike; the
# median of the ratios of each pair is printed.
#
#   bench/time_mpi.sh BUILD [RUNS]     (BUILD configured with -DRM_BENCH=ON)
#
# Needs: bash, coreutils, awk, sed, Open MPI's mpirun (openmpi-bin) and, for
# the two nodes of (d), root with ip (iproute2) and unshare (util-linux):
# all from scripts/install-deps.sh or any Debian system.
set -euo pipefail
export LC_ALL=C

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD [RUNS]" >&2
  exit 2
fi
bench=$(realpath "$(dirname "$0")")
build=$(realpath "$1")
runs=${2:-3}
cpus=$(nproc)
third=$((cpus / 3))
# One machine: no probing for network transports (see docs/mpi.md).
mpirun=(mpirun -q --oversubscribe --mca pml ob1)
[[ $(id -u) -eq 0 ]] && mpirun+=(--allow-run-as-root)

work=$(mktemp -d "${TMPDIR:-/tmp}/time_mpi.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$bench/landscape.sh" 1000 m.txt
awk 'BEGIN { srand(8); for (k = 0; k < 100000; k++) printf "%d %d\n", int(rand() * 1000), int(rand() * 1000) }' > c.txt

# time_once COMMAND...: the wall seconds of one run in an empty directory.
time_once() {
  local start end
  mkdir run && cd run
  start=$(date +%s.%N)
  "$@" > /dev/null 2> ../stderr.txt || { cat ../stderr.txt >&2; exit 1; }
  end=$(date +%s.%N)
  cd .. && rm -rf run
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}
. "$bench/timing.sh"  # median

# pair NAME "A command" "B command": the median of A/B over alternating runs.
pair() {
  local ratios=() a b
  for ((k = 0; k < runs; k++)); do
    a=$(eval time_once "$2")
    b=$(eval time_once "$3")
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')")
  done
  printf '%-34s %8s\n' "$1" "$(median "${ratios[@]}")"
}

printf '%-34s %8s\n' case "A/B wall"
for shape in "30 1000000" "100000 10"; do
  read -r points moves <<< "$shape"
  args="-num_of_point $points -num_of_move $moves -shift_size 1000 -matrix ../m.txt -original_coordinate ../c.txt"
  pair "$points x $moves, 3 x $third CPUs / $cpus" \
    "${mpirun[*]} -n 3 --map-by slot:PE=$third --bind-to core $build/mpi/random_move_mpi $args" \
    "$build/random_move $args"
done

"$bench/landscape.sh" 4000 m4000.txt
# The broadcast against rank 0's reading as rank 0 sees them (the ratio
# mpi_share_timing prints), and the whole job that shares against one that
# only reads, both on 4 ranks.
share() { "${mpirun[@]}" -n 4 "$build/bench/mpi_share_timing" "$work/m4000.txt" "$1"; }
declare -a inside input memory whole
field() { sed -n "s/.*$1 \([0-9.]*\).*/\1/p"; }
for ((k = 0; k < runs; k++)); do
  line=$(share share)
  alone=$(share read | field read)
  inside+=("$(field ratio <<< "$line")")
  input+=("$(awk -v r="$(field read <<< "$line")" -v b="$(field broadcast <<< "$line")" -v a="$alone" 'BEGIN { print (r + b) / a }')")
  memory+=("$(sed -n 's/.*MB, \([0-9.]*\) x cells.*/\1/p' <<< "$line")")
  s=$(time_once share share)
  r=$(time_once share read)
  whole+=("$(awk -v s="$s" -v r="$r" 'BEGIN { print s / r }')")
done
printf '%-34s %8s\n' "broadcast / reading, 4000 x 4000" "$(median "${inside[@]}")"
printf '%-34s %8s\n' "input phase / reading alone" "$(median "${input[@]}")"
printf '%-34s %8s\n' "machine's peak / (cells x 80 B)" "$(median "${memory[@]}")"
printf '%-34s %8s\n' "job sharing / job reading" "$(median "${whole[@]}")"

# later NAME "A command" "B command": the median of A's wall seconds less
# B's over alternating runs.
later() {
  local gaps=() a b
  for ((k = 0; k < runs; k++)); do
    a=$(eval time_once "$2")
    b=$(eval time_once "$3")
    gaps+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print a - b }')")
  done
  printf '%-34s %8s\n' "$1" "$(median "${gaps[@]}") s"
}

printf '\n%-34s %8s\n' "8 x 10 on 4000 x 4000" "A-B wall"
printf '0 0\n1 1\n2 2\n3 3\n4 4\n5 5\n6 6\n7 7\n' > c8.txt
args="-num_of_point 8 -num_of_move 10 -shift_size 1000 -matrix ../m4000.txt -original_coordinate ../c8.txt"
later "2 ranks, one node" \
  "${mpirun[*]} -n 2 --bind-to none $build/mpi/random_move_mpi $args" "$build/random_move $args"
if "$bench/../scripts/two_nodes.sh" --check 2> /dev/null; then
  later "1 rank on each of two nodes" \
    "$bench/../scripts/two_nodes.sh -- $build/mpi/random_move_mpi $args" "$build/random_move $args"
else
  echo "(two nodes: not as root, or no ip or unshare here)"
fi

printf '\n%-34s %8s\n' "8 x 10 on 4000 x 4000, 2 ranks" "A/B wall"
pair "-exit_keeper 1 / none" \
  "${mpirun[*]} -n 2 --bind-to none $build/mpi/random_move_mpi -exit_keeper 1 $args" \
  "${mpirun[*]} -n 2 --bind-to none $build/mpi/random_move_mpi $args"
pair "the same, random_move_density_mpi" \
  "${mpirun[*]} -n 2 --bind-to none $build/density/random_move_density_mpi -exit_keeper 1 $args -seed 1 -out v.npy" \
  "${mpirun[*]} -n 2 --bind-to none $build/density/random_move_density_mpi $args -seed 1 -out v.npy"
