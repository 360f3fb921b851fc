#!/usr/bin/env bash
# Made landscape.tif and sites.geojson, the GIS example, from the text
# example with GDAL's own command-line tools (gdal-bin). Run from any folder:
# it writes the two files into examples/, beside this script, and nothing else.
#
# landscape.tif: the interior of landscape.txt as a GeoTIFF in WGS 84 /
# UTM zone 33N (EPSG:32633), 100 m cells, top left corner at easting 500000,
# northing 4650200; the wall's zero cells are NoData (-9999).
# sites.geojson: the four starts of starts.txt, at their cell centres, as
# longitude and latitude (EPSG:4326), so that import has to transform them.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

{
  printf 'ncols 18\nnrows 12\nxllcorner 500000\nyllcorner 4649000\ncellsize 100\nNODATA_value -9999\n'
  sed '1d;$d' landscape.txt |
    awk '{ line = ""; for (i = 2; i < NF; i++) line = line (i > 2 ? " " : "") ($i == "0" ? "-9999" : $i); print line }'
} > "$work/landscape.asc"
gdal_translate -q -oo DATATYPE=Float64 -of GTiff -a_srs EPSG:32633 -co COMPRESS=DEFLATE \
  "$work/landscape.asc" landscape.tif

awk '{ print 500000 + ($2 + 0.5) * 100, 4650200 - ($1 + 0.5) * 100 }' starts.txt |
  gdaltransform -s_srs EPSG:32633 -t_srs EPSG:4326 -output_xy |
  awk 'BEGIN { print "name,lon,lat" } { printf "site%d,%.8f,%.8f\n", NR, $1, $2 }' > "$work/sites.csv"
rm -f sites.geojson
ogr2ogr -f GeoJSON -a_srs EPSG:4326 -oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat \
  -oo KEEP_GEOM_COLUMNS=NO sites.geojson "$work/sites.csv"
