#!/usr/bin/env bash
# Takes the QGIS plugin's pictures in docs/ (qgis_dialog.png, qgis_map.png)
# in QGIS itself, under Xvfb, with the plugin of this tree and the module of
# a build. Needs qgis, python3-qgis, xvfb, gdal-bin and r-cran-terra's
# example rasters (scripts/install-deps.sh installs them).
# Usage: scripts/qgis-screenshots.sh BUILD-DIR [OUT-FOLDER]   (default: docs)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
out=$(cd "${2:-$repo/docs}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 700 "$scratch"
# The communes' centres, in another coordinate system than the raster's.
ogr2ogr -f GPKG -t_srs EPSG:3035 -nln starts -dialect sqlite \
  -sql "SELECT ST_PointOnSurface(geometry) AS geometry, NAME_2 FROM lux" \
  "$scratch/starts.gpkg" /usr/lib/R/site-library/terra/ex/lux.shp
HOME="$scratch" XDG_RUNTIME_DIR="$scratch" PYTHONPATH="$build/python" PYTHONDONTWRITEBYTECODE=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  /usr/bin/python3 "$repo/qgis/screenshots.py" "$out" "$scratch/starts.gpkg"
echo "$out/qgis_dialog.png $out/qgis_map.png"
