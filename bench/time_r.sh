#!/usr/bin/env bash
# rm_density against random_move_density on the engine's 10^9-move study:
# 10^4 points x 10^5 moves on a 1000 x 1000 landscape, -shift_size 1000, one
# seed. The two run in turn, RUNS times each after one warm-up run of each;
# each prints its walk's moves per second (the program in its summary, the R
# script around the rm_density call), and the figure is the median of the
# pairs' ratios. The whole processes' wall seconds follow, R's start-up and
# the package's load included, as the median of the pairs' ratios too.
# Usage: bench/time_r.sh BUILD_DIR [RUNS [THREADS [POINTS]]]
#   BUILD_DIR holds density/random_move_density (a release build); the R
#   package is built from this tree by scripts/r-package.sh. THREADS (default
#   every CPU) and POINTS (default 10^4, at most 10^4) change the study.
# Needs: bash, coreutils, awk, and R with the package's dependencies
# (r-base-dev, r-cran-rcpp, ...: scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "$1" && pwd)
runs=${2:-5}
threads=${3:-0}
points=${4:-10000}
program=$build/density/random_move_density
[[ -x $program ]] || { echo "no $program" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tarball=$(scripts/r-package.sh | tail -n 1)
mkdir -p "$work/lib"
R CMD INSTALL --no-test-load -l "$work/lib" "$tarball" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; exit 1; }
bench/landscape.sh 1000 "$work/land.txt"
awk 'BEGIN { srand(3); for (i = 0; i < 10000; i++) print int(rand() * 1000), int(rand() * 1000) }' \
  >"$work/starts.txt"

moves=100000 shift=1000 seed=0x9E3779B97F4A7C15
r_cmd="Rscript bench/r_density_run.R $work/lib $work/land.txt $work/starts.txt $points $moves $shift $seed $threads"
p_cmd="$program -num_of_point $points -num_of_move $moves -shift_size $shift -matrix $work/land.txt"
p_cmd+=" -original_coordinate $work/starts.txt -seed $seed -out $work/visits.txt"
if [[ $threads != 0 ]]; then p_cmd+=" -threads $threads"; fi

# wall COMMAND: the wall seconds of one run of the command line.
wall() {
  local start end
  start=$(date +%s.%N)
  sh -c "$1" || exit 1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}
sh -c "$p_cmd >>$work/program.log 2>&1" && sh -c "$r_cmd >>$work/r.log 2>&1"
walls=()
for ((k = 0; k < runs; k++)); do
  r=$(wall "exec $r_cmd >>$work/r.log 2>&1")
  p=$(wall "exec $p_cmd >>$work/program.log 2>&1")
  walls+=("$(awk -v r="$r" -v p="$p" 'BEGIN { print r / p }')")
done

# The warm-up run of each comes first; the pairs follow in turn.
Rscript -e '
  rate <- function(log) as.numeric(sub(".* ([0-9.e+]+) moves/s.*", "\\1", grep("moves/s", readLines(log), value = TRUE)))
  runs <- as.integer(commandArgs(TRUE)[3])
  r <- tail(rate(commandArgs(TRUE)[1]), runs)
  p <- tail(rate(commandArgs(TRUE)[2]), runs)
  q <- r / p
  cat(sprintf("walk moves/s, medians of %d pairs: rm_density %.3g, random_move_density %.3g, ratio %.3f (min %.3f, max %.3f)\n",
              length(q), median(r), median(p), median(q), min(q), max(q)))
  w <- as.numeric(commandArgs(TRUE)[-(1:3)])
  cat(sprintf("whole process wall seconds, R / program, medians of %d pairs: %.3f (min %.3f, max %.3f)\n",
              length(w), median(w), min(w), max(w)))
' "$work/r.log" "$work/program.log" "$runs" "${walls[@]}"
