#!/usr/bin/env bash
# Times the built random_move against the write floor (walk_baseline: the
# same files and line writes with nothing computed) on 1, 2 and all CPUs,
# and prints the ratios of their moves per second:
#   (a) 15 points x 10^6 moves on a 1000 x 1000 landscape  (target >= 0.95)
#   (b) 10^5 points x 10 moves                              (target >= 0.8)
# The walk and the floor run alternately, RUNS times each, every run in a
# fresh directory, so that a change in the machine's load falls on both
# alike. "best" is the ratio of the two best times; "median" the median of
# the ratios of each pair of runs, the sturdier figure on a busy machine;
# "net" leaves out the run's fixed cost (reading the files, the
# probabilities), measured by a run with no points; "vs inline" the median
# against a second floor whose writes are the walk's own inline system
# call instead of the C library's write(), which on some machines is by
# itself the cheaper round trip.
#
#   bench/time_walk.sh BUILD/random_move BUILD/bench/walk_baseline [RUNS]
#
# LONG="15 1000000" and MANY="100000 10" (points, moves) may be set smaller
# for a quick try of the script.
# Needs: bash, coreutils, awk, sed and taskset (util-linux), all on any
# Debian system; BUILD/bench/walk_baseline from a build with -DRM_BENCH=ON.
set -euo pipefail
export LC_ALL=C

if [[ $# -lt 2 ]]; then
  echo "usage: $0 RANDOM_MOVE WALK_BASELINE [RUNS]" >&2
  exit 2
fi
bench=$(realpath "$(dirname "$0")")
bin=$(realpath "$1")
floor=$(realpath "$2")
runs=${3:-3}
shift_size=1000

work=$(mktemp -d "${TMPDIR:-/tmp}/time_walk.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A 1000 x 1000 interior of six-decimal values inside the zero frame, and
# start positions anywhere inside.
"$bench/landscape.sh" 1000 m.txt
awk 'BEGIN { srand(8); for (k = 0; k < 100000; k++) printf "%d %d\n", int(rand() * 1000), int(rand() * 1000) }' > c.txt

now() { date +%s.%N; }

# time_once CPUS COMMAND...: the wall time of one run in an empty
# directory; removing its files is not timed. Run it in $(...): it changes
# directory, and a failed run ends only that subshell, with status 1.
time_once() {
  local cpus=$1 start end
  shift
  mkdir run && cd run
  start=$(now)
  taskset -c "$cpus" "$@" > /dev/null 2> ../stderr.txt || { cat ../stderr.txt >&2; exit 1; }
  end=$(now)
  cd .. && rm -rf run
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}

min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

walk() {  # walk CPUS POINTS MOVES
  time_once "$1" "$bin" -num_of_point "$2" -num_of_move "$3" -shift_size "$shift_size" \
    -matrix ../m.txt -original_coordinate ../c.txt
}

# The floor writes lines as long as the walk's on average.
mkdir probe && cd probe
"$bin" -num_of_point 1 -num_of_move 100000 -shift_size "$shift_size" -matrix ../m.txt \
  -original_coordinate ../c.txt > /dev/null
length=$(awk -v bytes="$(wc -c < p0.txt)" 'BEGIN { printf "%d", bytes / 100000 + 0.5 }')
cd .. && rm -rf probe

all_cpus=$(taskset -pc $$ | sed 's/.*: //')
. "$bench/timing.sh"  # median

printf '%-10s %-16s %9s %9s %9s %9s %8s %8s %8s %9s\n' cpus case "setup s" "walk s" "floor s" "inline s" best median "net med" "vs inline"
for cpus in 0 0-1 "$all_cpus"; do
  for shape in "${LONG:-15 1000000}" "${MANY:-100000 10}"; do
    read -r points moves <<< "$shape"
    setup="" t_walk="" t_floor="" t_inline="" pairs=() net_pairs=() inline_pairs=()
    for ((k = 0; k < runs; k++)); do
      s=$(walk "$cpus" 0 0) && setup=$(min "$setup" "$s")
      w=$(walk "$cpus" "$points" "$moves") && t_walk=$(min "$t_walk" "$w")
      f=$(time_once "$cpus" "$floor" "$points" "$moves" "$length") && t_floor=$(min "$t_floor" "$f")
      i=$(time_once "$cpus" "$floor" "$points" "$moves" "$length" inline) && t_inline=$(min "$t_inline" "$i")
      inline_pairs+=("$(awk -v w="$w" -v f="$i" 'BEGIN { print f / w }')")
      pairs+=("$(awk -v w="$w" -v f="$f" 'BEGIN { print f / w }')")
      net_pairs+=("$(awk -v w="$w" -v f="$f" -v s="$s" 'BEGIN { n = w - s; print f / (n > 0 ? n : w) }')")
    done
    printf '%-10s %-16s %9.3f %9.3f %9.3f %9.3f %8.3f %8.3f %8.3f %9.3f\n' "$cpus" "$points x $moves" \
      "$setup" "$t_walk" "$t_floor" "$t_inline" "$(awk -v w="$t_walk" -v f="$t_floor" 'BEGIN { print f / w }')" \
      "$(median "${pairs[@]}")" "$(median "${net_pairs[@]}")" "$(median "${inline_pairs[@]}")"
  done
done
