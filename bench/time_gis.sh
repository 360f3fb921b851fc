#!/usr/bin/env bash
# Times random_move_gis against its two baselines and prints the ratios of
# their speeds (baseline time / program time, so above 1 is faster):
#   (a) import of a 4000 x 4000 Float32 GeoTIFF to the matrix, against
#       gis_import_baseline (RasterIO of the band, std::to_chars of every
#       value into one buffer, one write())            (target >= 0.5)
#   (b) export -density of 10^7 trajectory lines (10 points x 10^6 moves of
#       a real run on a 1000 x 1000 landscape), against random_move_plot
#       -density on the same files                      (target >= 0.8)
# The two run alternately, RUNS times each, so that a change in the
# machine's load falls on both alike; "median" is the median of the ratios
# of each pair.
#
#   bench/time_gis.sh BUILD [RUNS]    (BUILD configured with -DRM_BENCH=ON)
# Needs: bash, coreutils and awk (any Debian system); the GDAL programs are
# the build's own (gis_make_raster, gis_import_baseline, random_move_gis).
set -euo pipefail
export LC_ALL=C

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD [RUNS]" >&2
  exit 2
fi
bench=$(realpath "$(dirname "$0")")
build=$(realpath "$1")
runs=${2:-5}
gis=$build/gis/random_move_gis
work=$(mktemp -d "${TMPDIR:-/tmp}/time_gis.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/bench/gis_make_raster" float.tif 4000 4000 float
"$build/bench/gis_make_raster" small.tif 1000 1000 small
"$gis" import -raster small.tif -matrix small.txt > /dev/null
awk 'BEGIN { srand(5); for (k = 0; k < 10; k++) printf "%d %d\n", int(rand() * 1000), int(rand() * 1000) }' > starts.txt
"$build/random_move" -num_of_point 10 -num_of_move 1000000 -shift_size 1000 -matrix small.txt \
  -original_coordinate starts.txt > /dev/null

now() { date +%s.%N; }
time_once() {  # time_once COMMAND...: wall seconds of one run
  local start end
  start=$(now)
  "$@" > /dev/null 2> stderr.txt || { cat stderr.txt >&2; exit 1; }
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}
. "$bench/timing.sh"  # median

compare() {  # compare NAME 'PROGRAM' 'BASELINE'
  local ratios=() p b
  for ((k = 0; k < runs; k++)); do
    p=$(time_once $2)
    b=$(time_once $3)
    ratios+=("$(awk -v p="$p" -v b="$b" 'BEGIN { print b / p }')")
  done
  printf '%-40s last %.3f s vs %.3f s, median ratio %.3f\n' "$1" "$p" "$b" "$(median "${ratios[@]}")"
}

compare "import 4000 x 4000 Float32" "$gis import -raster float.tif -matrix m.txt" \
  "$build/bench/gis_import_baseline float.tif base.txt"
compare "export -density, 10^7 lines" "$gis export -raster small.tif -density d.tif" \
  "$build/plot/random_move_plot -matrix small.txt -density d.txt -out w.png"
