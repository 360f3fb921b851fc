#!/usr/bin/env bash
# Peak memory of the R package's rm_density on a float32 GeoTIFF of SIDE x
# SIDE cells (default 10000: 10^8), by its two routes to a raster's values:
#   band:  the raster backed by its file, read by the package's band reader
#          in float32 (the route such a raster takes);
#   terra: the same raster through terra's values, doubles (the route of a
#          raster in memory, forced here for the file's raster);
# and, when BASELINE_LIB holds another build of the package (an older one),
#   baseline: that package on the same raster.
# Each run is an Rscript process of its own, under /usr/bin/time (its peak
# resident memory, R and terra included); the routes run in turn, RUNS
# times; the figure is each route's median and the median ratio of a round.
# The study: 100 points of 1000 moves, -shift_size 1000, seed 1.
#
#   bench/r_typed_memory.sh BUILD [SIDE [RUNS [BASELINE_LIB]]]
#
# Needs the package installed where R finds it (R_LIBS), terra, and BUILD's
# bench/gis_make_raster (a build with RM_BENCH and RM_GIS).
set -euo pipefail
export LC_ALL=C

if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD [SIDE [RUNS [BASELINE_LIB]]]" >&2
  exit 2
fi
build=$(realpath "$1")
side=${2:-10000}
runs=${3:-3}
baseline=${4:-}
cells=$(( (side + 2) * (side + 2) ))

work=$(mktemp -d "${TMPDIR:-/tmp}/r_typed_memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/gis_make_raster" "$work/land.tif" "$side" "$side" float

cat > "$work/child.R" <<'EOF'
args <- commandArgs(trailingOnly = TRUE)
library(randommove)
land <- terra::rast(args[2])
if (args[1] == "terra") {
  utils::assignInNamespace(".file_band", function(r) NULL, "randommove")
}
starts <- cbind(row = seq_len(100) * (terra::nrow(land) %/% 110),
                col = seq_len(100) * (terra::ncol(land) %/% 130))
visits <- suppressWarnings(rm_density(land, starts, 1000, 1000, seed = 1))
# No look at the values here: any copy of them would count in the peak.
stopifnot(terra::nlyr(visits) == 1, terra::ncell(visits) == terra::ncell(land))
EOF

routes=(band terra)
[[ -n $baseline ]] && routes+=(baseline)
declare -A peaks
for ((run = 0; run < runs; ++run)); do
  for route in "${routes[@]}"; do
    libs=${R_LIBS:-}
    [[ $route == baseline ]] && libs=$baseline${libs:+:$libs}
    R_LIBS=$libs /usr/bin/time -f '%M' -o "$work/time" Rscript "$work/child.R" "$route" \
      "$work/land.tif" > "$work/out" 2>&1 || { cat "$work/out" >&2; exit 1; }
    peaks[$route]+="$(cat "$work/time") "
  done
done

echo "rm_density on a ${side} x ${side} float32 GeoTIFF (${cells} cells with the frame), ${runs} runs"
for route in "${routes[@]}"; do
  echo "$route ${peaks[$route]}"
done | awk -v c="$cells" -v runs="$runs" '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  {
    route[NR] = $1
    for (k = 2; k <= NF; ++k) { kib[NR, k - 1] = $k; one[k - 1] = $k }
    m = median(one, NF - 1)
    printf "%-8s peak %7.0f MiB  %6.2f B a cell (runs:", $1, m / 1024, m * 1024 / c
    for (k = 2; k <= NF; ++k) printf " %.0f", $k / 1024
    printf " MiB)\n"
  }
  END {
    for (r = 2; r <= NR; ++r) {
      for (k = 1; k <= runs; ++k) ratio[k] = kib[1, k] / kib[r, k]
      printf "band / %s: %.3f (median of %d rounds)\n", route[r], median(ratio, runs), runs
    }
  }'
