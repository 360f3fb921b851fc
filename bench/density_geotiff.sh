#!/usr/bin/env bash
# A sampling study of a SIDE x SIDE GeoTIFF end to end, each step's wall
# time and peak resident memory (Debian's /usr/bin/time) and in bytes a
# cell: making the raster (bench/gis_make_raster, Float32 values from 0.001
# to 1000, tiled), then the study itself by either route or both:
#   raster: random_move_density -raster reads the GeoTIFF and writes the
#           visits as a GeoTIFF on its grid (-out v.tif), one step;
#   matrix: random_move_gis import writes the matrix text and the starts,
#           and random_move_density -matrix reads them back (-out v.npy).
# Both routes walk from the same starts with the same seed.
#
#   bench/density_geotiff.sh BUILD [SIDE [POINTS MOVES SHIFT [ROUTE]]]
#
# SIDE defaults to 20000 (4 x 10^8 cells); POINTS, MOVES and SHIFT to 10000,
# 10000 and 1000; ROUTE (raster, matrix or both) to both. The starts are
# POINTS random cells of positive fitness (-random_points, seed 7), written
# by the import (untimed when only the raster route runs). Everything is
# written to a temporary folder under TMPDIR (default /tmp) and removed at
# the end: at 20000 x 20000 the raster takes 1.6 GB and the matrix text some
# 7 GB.
# Needs: bash, coreutils, awk, /usr/bin/time, and a build with RM_BENCH and
# RM_GIS (bench/gis_make_raster, random_move_gis, random_move_density).
set -euo pipefail
export LC_ALL=C

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD [SIDE [POINTS MOVES SHIFT [ROUTE]]]" >&2
  exit 2
fi
build=$(realpath "$1")
side=${2:-20000}
points=${3:-10000}
moves=${4:-10000}
shift_size=${5:-1000}
route=${6:-both}
case $route in
  raster | matrix | both) ;;
  *) echo "$0: ROUTE must be raster, matrix or both, not $route" >&2; exit 2 ;;
esac
cells=$(( (side + 2) * (side + 2) ))

work=$(mktemp -d "${TMPDIR:-/tmp}/density_geotiff.XXXXXX")
trap 'rm -rf "$work"' EXIT

# step NAME COMMAND...: runs the command, prints its wall time and peak.
step() {
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" > "$work/out" 2> "$work/err" || {
    cat "$work/err" >&2
    exit 1
  }
  read -r seconds kib < "$work/time"
  awk -v n="$name" -v s="$seconds" -v k="$kib" -v c="$cells" 'BEGIN {
    printf "%-28s %8.1f s  peak %8.0f MiB  %6.2f B a cell\n", n, s, k / 1024, k * 1024 / c
  }'
  grep -h "moves/s" "$work/out" "$work/err" || true
}

echo "landscape ${side} x ${side} (${cells} cells with the frame), ${points} points x ${moves} moves, -shift_size ${shift_size}"
step "make the GeoTIFF" "$build/bench/gis_make_raster" "$work/land.tif" "$side" "$side" float
ls -l "$work/land.tif" | awk '{ printf "  GeoTIFF %.0f MiB\n", $5 / 1048576 }'

density=$build/density/random_move_density
if [[ $route == raster ]]; then
  "$build/gis/random_move_gis" import -raster "$work/land.tif" -matrix "$work/m.txt" \
    -random_points "$points" -seed 7 -original_coordinate "$work/starts.txt" > /dev/null
else
  step "random_move_gis import" "$build/gis/random_move_gis" import -raster "$work/land.tif" \
    -matrix "$work/m.txt" -random_points "$points" -seed 7 -original_coordinate "$work/starts.txt"
  ls -l "$work/m.txt" | awk -v c="$cells" '{ printf "  matrix %.0f MiB, %.2f B a cell\n", $5 / 1048576, $5 / c }'
  step "random_move_density -matrix" "$density" -matrix "$work/m.txt" \
    -original_coordinate "$work/starts.txt" -num_of_point "$points" -num_of_move "$moves" \
    -shift_size "$shift_size" -seed 42 -out "$work/v.npy"
  rm -f "$work/v.npy"
fi
rm -f "$work/m.txt"
if [[ $route != matrix ]]; then
  step "random_move_density -raster" "$density" -raster "$work/land.tif" \
    -original_coordinate "$work/starts.txt" -num_of_point "$points" -num_of_move "$moves" \
    -shift_size "$shift_size" -seed 42 -out "$work/v.tif"
  ls -l "$work/v.tif" | awk '{ printf "  visits GeoTIFF %.0f MiB\n", $5 / 1048576 }'
fi
