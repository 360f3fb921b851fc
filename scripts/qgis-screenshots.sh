#!/usr/bin/env bash
# Takes the QGIS plugin's pictures in docs/ (qgis_dialog.png, qgis_map.png,
# qgis_network.png)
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
# The cantons with an integer id (the shapefile stores it as a real), and a
# chance of death falling from 0.002 on the lowest ground to 0 on the highest.
ogr2ogr -f GPKG -nln cantons -sql "SELECT CAST(ID_2 AS INTEGER) AS id, NAME_2 AS name FROM lux" \
  "$scratch/cantons.gpkg" /usr/lib/R/site-library/terra/ex/lux.shp
gdal_translate -q -ot Float64 -scale 141 547 0.002 0 /usr/lib/R/site-library/terra/ex/elev.tif \
  "$scratch/mortality.tif"
for arguments in "$out $scratch/starts.gpkg" \
                 "--network $out $scratch/cantons.gpkg $scratch/mortality.tif"; do
  # shellcheck disable=SC2086 # the words of each run
  HOME="$scratch" XDG_RUNTIME_DIR="$scratch" PYTHONPATH="$build/python" PYTHONDONTWRITEBYTECODE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    /usr/bin/python3 "$repo/qgis/screenshots.py" $arguments
done
echo "$out/qgis_dialog.png $out/qgis_map.png $out/qgis_network.png"
