#!/usr/bin/env bash
# The peak memory of each rank of random_move_density_mpi -exact, whose
# ranks each hold a band of the landscape's rows, against one
# random_move_density -exact on the same study: an N x N landscape (inside
# its frame, bench/landscape.sh), 100 points on spread-out cells, MOVES
# moves, -shift_size 1000, -final too, on 1 (one process), 2, 3 and 4 ranks
# of one machine. Each rank's peak resident set is /usr/bin/time's of the
# process mpirun starts (the rank's watcher, whose child the rank is), and
# is printed in bytes a cell and as a ratio to one process's peak, and,
# beyond what each process takes on a landscape of 10 x 10 cells (the
# program and Open MPI's libraries and buffers, some 20 MB a rank), beside
# 1 / ranks.
#
#   bench/exact_mpi_memory.sh BUILD [N [MOVES [deaths]]]
#
# N defaults to 2000, MOVES to 200. With `deaths` the study has a chance of
# death of 0.001 on every cell (-mortality) and writes -deaths too. Needs
# mpirun (Open MPI), awk and GNU time (/usr/bin/time).
set -euo pipefail
export LC_ALL=C

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD [N [MOVES]]" >&2
  exit 2
fi
bench=$(realpath "$(dirname "$0")")
build=$(realpath "$1")
n=${2:-2000}
moves=${3:-200}
deaths=${4:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/exact_mpi_memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$bench/landscape.sh" "$n" m.txt
awk -v n="$n" 'BEGIN { srand(5); for (k = 0; k < 100; k++) printf "%d %d\n", int(rand() * n), int(rand() * n) }' > c.txt
cells=$(( (n + 2) * (n + 2) ))
study=(-matrix m.txt -original_coordinate c.txt -num_of_point 100 -num_of_move "$moves"
       -shift_size 1000 -exact -out v.npy -final f.npy)
# A chance of death a cell, the landscape's shape.
chances() {  # SIDE FILE
  awk -v n="$(($1 + 2))" 'BEGIN { for (y = 0; y < n; y++) { l = ""
    for (x = 0; x < n; x++) l = l (x ? " " : "") "0.001"; print l } }' > "$2"
}
if [[ $deaths == deaths ]]; then
  chances "$n" mo.txt
  study+=(-mortality mo.txt -deaths d.npy)
fi
mpirun_args=(-q --mca pml ob1 --oversubscribe --bind-to none)
[[ $(id -u) -eq 0 ]] && mpirun_args+=(--allow-run-as-root)

kib() { awk -F': ' '/Maximum resident set size/ { print $2 }' "$1"; }

# What a process takes whatever the landscape (the program, Open MPI's
# libraries and buffers): the peaks of the same study on a landscape of
# 10 x 10 cells, of one process and of each rank count, in KiB.
mkdir small
"$bench/landscape.sh" 8 small/m.txt
printf '1 1\n2 2\n' > small/c.txt
small_study=(-matrix m.txt -original_coordinate c.txt -num_of_point 2 -num_of_move "$moves"
             -shift_size 1000 -exact -out v.npy -final f.npy)
if [[ $deaths == deaths ]]; then
  chances 8 small/mo.txt
  small_study+=(-mortality mo.txt -deaths d.npy)
fi
(cd small && /usr/bin/time -v -o one.time "$build/density/random_move_density" \
   "${small_study[@]}" > /dev/null)
declare -A base
base[one]=$(kib small/one.time)
for ranks in 2 3 4; do
  (cd small && rm -f rank.* && mpirun "${mpirun_args[@]}" -n "$ranks" sh -c \
     'exec /usr/bin/time -v -o "rank.$OMPI_COMM_WORLD_RANK" "$0" "$@"' \
     "$build/density/random_move_density_mpi" "${small_study[@]}" > /dev/null)
  base[$ranks]=$(sort -n small/rank.* | awk -F': ' '/Maximum resident/ { print $2 }' | sort -n | tail -1)
done

/usr/bin/time -v -o one.time "$build/density/random_move_density" "${study[@]}" > one.out
one=$(kib one.time)
cp v.npy one.npy
[[ $deaths == deaths ]] && cp d.npy one_d.npy
printf 'landscape %d x %d (%d cells, matrix file %.1f MiB), %d moves\n' $((n + 2)) $((n + 2)) \
  "$cells" "$(awk -v b="$(stat -c %s m.txt)" 'BEGIN { print b / 1048576 }')" "$moves"
awk -v k="$one" -v b="${base[one]}" -v c="$cells" 'BEGIN {
  printf "one process: peak %.1f MiB, %.1f B a cell; %.1f MiB on 10 x 10 cells\n", k / 1024,
    k * 1024 / c, b / 1024 }'
for ranks in 2 3 4; do
  rm -f rank.*
  mpirun "${mpirun_args[@]}" -n "$ranks" sh -c \
    'exec /usr/bin/time -v -o "rank.$OMPI_COMM_WORLD_RANK" "$0" "$@"' \
    "$build/density/random_move_density_mpi" "${study[@]}" > many.out
  cmp -s v.npy one.npy || { echo "$ranks ranks: not one process's bytes" >&2; exit 1; }
  if [[ $deaths == deaths ]]; then
    cmp -s d.npy one_d.npy || { echo "$ranks ranks: not one process's deaths" >&2; exit 1; }
  fi
  for ((r = 0; r < ranks; r++)); do
    awk -v k="$(kib "rank.$r")" -v one="$one" -v c="$cells" -v r="$r" -v n="$ranks" \
      -v b="${base[$ranks]}" -v b1="${base[one]}" 'BEGIN {
      printf "%d ranks, rank %d: peak %.1f MiB, %.1f B a cell, %.3f of one process; beyond " \
        "the peak on 10 x 10 cells (%.1f MiB a rank): %.3f (1/%d = %.3f)\n", n, r, k / 1024,
        k * 1024 / c, k / one, b / 1024, (k - b) / (one - b1), n, 1 / n }'
  done
done
