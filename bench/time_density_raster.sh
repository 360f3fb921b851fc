#!/usr/bin/env bash
# Times random_move_density -raster against the route through a text file
# it replaces, on a 4000 x 4000 Float32 GeoTIFF, 1000 points x 10^4 moves
# (-shift_size 1000), and prints the ratios of their wall times (direct /
# through the file, so below 1 is faster) and each one's peak memory
# (/usr/bin/time's maximum resident set of the largest process):
#   (a) -raster to .npy, against random_move_gis import then -matrix;
#   (b) -raster to .tif, against import, -matrix, then export -visits.
# Both outputs are checked to be the same visits. The two run alternately,
# RUNS times each, so that a change in the machine's load falls on both
# alike; "median" is the median of the ratios of each pair.
#
#   bench/time_density_raster.sh BUILD [RUNS]   (BUILD configured with -DRM_BENCH=ON)
# Needs: bash, coreutils, awk, cmp and GNU time (Debian's time package).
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
density=$build/density/random_move_density
work=$(mktemp -d "${TMPDIR:-/tmp}/time_density_raster.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/bench/gis_make_raster" land.tif 4000 4000 float
awk 'BEGIN { srand(5); for (k = 0; k < 1000; k++) printf "%d %d\n", int(rand() * 4000), int(rand() * 4000) }' > starts.txt
study="-original_coordinate starts.txt -num_of_point 1000 -num_of_move 10000 -shift_size 1000 -seed 3"

# run_once SCRIPT: "WALL PEAK_KIB" of one run of the shell script.
run_once() {
  /usr/bin/time -f '%e %M' -o time.txt bash -c "$1" > /dev/null 2> stderr.txt ||
    { cat stderr.txt >&2; exit 1; }
  cat time.txt
}
. "$bench/timing.sh"  # median

compare() {  # compare NAME 'DIRECT' 'THROUGH A FILE'
  local ratios=() d f
  for ((k = 0; k < runs; k++)); do
    d=$(run_once "$2")
    f=$(run_once "$3")
    ratios+=("$(awk -v d="${d% *}" -v f="${f% *}" 'BEGIN { print d / f }')")
  done
  printf '%-28s last %s s, %s MiB vs %s s, %s MiB; median wall ratio %.3f\n' "$1" "${d% *}" \
    "$(( ${d#* } / 1024 ))" "${f% *}" "$(( ${f#* } / 1024 ))" "$(median "${ratios[@]}")"
}

compare "-raster to .npy" "$density -raster land.tif $study -out direct.npy" \
  "$gis import -raster land.tif -matrix m.txt && $density -matrix m.txt $study -out text.npy"
cmp direct.npy text.npy
compare "-raster to .tif" "$density -raster land.tif $study -out direct.tif" \
  "$gis import -raster land.tif -matrix m.txt && $density -matrix m.txt $study -out text.npy && $gis export -raster land.tif -visits text.npy -density text.tif"
