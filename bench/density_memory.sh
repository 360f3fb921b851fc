#!/usr/bin/env bash
# The peak memory of random_move_density, phase by phase: the read of the
# input (the matrix file and the fitness values), and the walk (the table
# build, the walk and the write of the visits), each as the process's peak
# resident set and in bytes a cell.
#
#   bench/density_memory.sh BUILD MATRIX STARTS [POINTS MOVES SHIFT]
#
# POINTS, MOVES and SHIFT default to 10000, 100000 and 1000 (a sampling
# study). The read phase is the peak of the same run without moves (the
# fitness values and the file, which the reader frees; no tables are built).
# For the walk phase the script resets the process's peak once the reading
# has ended (its second "Complete!"), by writing 5 to /proc/PID/clear_refs,
# and /usr/bin/time then reports the peak of the rest of the run. The visits
# are written to a temporary folder and removed.
# Needs: bash, coreutils, awk, procps (pgrep) and /usr/bin/time (Debian's
# `time`); Linux 4.0 or later.
set -euo pipefail
export LC_ALL=C

if [[ $# -lt 3 ]]; then
  echo "usage: $0 BUILD MATRIX STARTS [POINTS MOVES SHIFT]" >&2
  exit 2
fi
density=$(realpath "$1")/density/random_move_density
matrix=$(realpath "$2")
starts=$(realpath "$3")
points=${4:-10000}
moves=${5:-100000}
shift_size=${6:-1000}

work=$(mktemp -d "${TMPDIR:-/tmp}/density_memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkfifo "$work/said"

# run MOVES [reset]: runs the study with MOVES moves; prints the peak
# resident set in KiB that /usr/bin/time reports, of the whole run or, with
# "reset", of the run after its reading.
run() {
  /usr/bin/time -v -o "$work/time" "$density" -num_of_point "$points" -num_of_move "$1" \
    -shift_size "$shift_size" -matrix "$matrix" -original_coordinate "$starts" \
    -out "$work/v.npy" -seed 42 > "$work/said" 2> "$work/err" &
  local timer=$! completes=0 line pid
  while IFS= read -r line; do
    if [[ $line == "Complete!"* ]]; then
      completes=$((completes + 1))
      if [[ $completes -eq 2 && ${2:-} == reset ]]; then
        pid=$(pgrep -P "$timer")
        echo 5 > "/proc/$pid/clear_refs"
      fi
    fi
    [[ $line == *"moves/s" ]] && echo "$line" >&2
  done < "$work/said"
  if ! wait "$timer"; then
    cat "$work/err" >&2
    exit 1
  fi
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time"
}

read_kib=$(run 0)
walk_kib=$(run "$moves" reset)
cells=$(awk 'NR == 1 { n = NF } END { print n * NR }' "$matrix")
file_bytes=$(stat -c %s "$matrix")

awk -v r="$read_kib" -v w="$walk_kib" -v c="$cells" -v f="$file_bytes" 'BEGIN {
  printf "cells %d, matrix file %.1f MiB (%.2f B a cell)\n", c, f / 1048576, f / c
  printf "read phase (no moves): peak %.1f MiB, %.2f B a cell, %.2f beyond the file\n",
    r / 1024, r * 1024 / c, (r * 1024 - f) / c
  printf "walk phase (after the read): peak %.1f MiB, %.2f B a cell\n", w / 1024, w * 1024 / c
}'
