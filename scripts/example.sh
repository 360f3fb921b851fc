#!/usr/bin/env bash
# Builds every program (release) and runs the shipped examples, each in a
# folder of its own under out/example/: the walk and its picture, as the
# README shows; the same landscape from GIS files; visit counts straight
# from the walk; and the same raster from Python and from R. Each example's
# output comes under a heading naming its folder, and a summary ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRM_TESTS=OFF >/dev/null
ninja -C build >/dev/null

# A heading before an example's output: the folder it writes, and how.
heading() {  # folder what
  echo
  echo "== $1: $2"
}

mkdir -p out/example
cd out/example
heading out/example/ "a walk of 4 points (build/random_move) and its picture (build/plot/random_move_plot)"
../../build/random_move -num_of_point 4 -num_of_move 500 -shift_size 1000 \
  -matrix ../../examples/landscape.txt -original_coordinate ../../examples/starts.txt
../../build/plot/random_move_plot -matrix ../../examples/landscape.txt \
  -original_coordinate ../../examples/starts.txt -num_of_point 4 \
  -density density.txt -out walk.png
echo "p0.txt begins:"
head -n 5 p0.txt

mkdir -p gis
cd gis
heading out/example/gis/ "the same landscape from a GeoTIFF and a GeoJSON of sites, and back for QGIS (build/gis/random_move_gis)"
../../../build/gis/random_move_gis import -raster ../../../examples/landscape.tif \
  -points ../../../examples/sites.geojson -matrix landscape.txt -original_coordinate starts.txt
../../../build/random_move -num_of_point 4 -num_of_move 500 -shift_size 1000 \
  -matrix landscape.txt -original_coordinate starts.txt >/dev/null
../../../build/gis/random_move_gis export -raster ../../../examples/landscape.tif \
  -original_coordinate starts.txt -density density.tif -tracks tracks.gpkg

# Visit counts of many moves without trajectory files, repeatable by -seed;
# of its output, the summary line (the six progress messages are
# random_move's own).
mkdir -p ../density
cd ../density
heading out/example/density/ "the visits of 4 points x 100000 moves straight from the walk (build/density/random_move_density)"
../../../build/density/random_move_density -num_of_point 4 -num_of_move 100000 \
  -shift_size 1000 -matrix ../../../examples/landscape.txt \
  -original_coordinate ../../../examples/starts.txt -out visits.npy -seed 42 | tail -n 1

# The same raster from Python: the module's visit density as a GeoTIFF and a
# picture beside its fitness.
mkdir -p ../python
cd ../python
heading out/example/python/ "the same raster from Python (PYTHONPATH=build/python /usr/bin/python3 examples/density_from_geotiff.py)"
PYTHONPATH=../../../build/python /usr/bin/python3 ../../../examples/density_from_geotiff.py \
  --raster ../../../examples/landscape.tif --starts ../../../examples/starts.txt \
  --moves 5000 --seed 7 --visits visits.tif --figure visits.png
# The raster itself, its sites as map points (rioxarray and geopandas).
heading out/example/python/ "the raster itself and its sites as map points (examples/density_on_map.py)"
PYTHONPATH=../../../build/python /usr/bin/python3 ../../../examples/density_on_map.py \
  --raster ../../../examples/landscape.tif --sites ../../../examples/sites.geojson \
  --moves 20000 --seed 42 --visits map_visits.tif --figure map_visits.png

# And from R: the package installed from r/randommove into out/example/R
# (offline: its configure takes the engine sources from this repository),
# then the same raster with its sites as map points.
mkdir -p ../R/library
cd ../R
heading out/example/R/ "the same raster from R (R_LIBS=out/example/R/library Rscript examples/density_on_map.R)"
R CMD INSTALL --no-test-load -l library ../../../r/randommove >install.log 2>&1 ||
  { tail -n 30 install.log; exit 1; }
R_LIBS=library Rscript ../../../examples/density_on_map.R ../../../examples/landscape.tif \
  ../../../examples/sites.geojson 20000 42 visits.tif visits.png

cat <<'TEXT'

== Done. The programs are build/random_move, build/plot/random_move_plot,
build/gis/random_move_gis, build/mpi/random_move_mpi,
build/density/random_move_density and build/density/random_move_density_mpi;
the Python module is in build/python, the R package in out/example/R/library.
What the examples wrote:
  out/example/          p0.txt to p3.txt, density.txt and walk.png
  out/example/gis/      landscape.txt and starts.txt, then density.tif and tracks.gpkg for QGIS
  out/example/density/  visits.npy
  out/example/python/   visits.tif and visits.png; map_visits.tif and map_visits.png
  out/example/R/        visits.tif and visits.png
TEXT
