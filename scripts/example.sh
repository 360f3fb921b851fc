#!/usr/bin/env bash
# Builds every program (release) and runs the shipped examples in out/example/:
# the walk and its picture, as the README shows, then the same landscape from
# GIS files in out/example/gis/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DRM_TESTS=OFF >/dev/null
ninja -C build >/dev/null
mkdir -p out/example
cd out/example
../../build/random_move -num_of_point 4 -num_of_move 500 -shift_size 1000 \
  -matrix ../../examples/landscape.txt -original_coordinate ../../examples/starts.txt
../../build/plot/random_move_plot -matrix ../../examples/landscape.txt \
  -original_coordinate ../../examples/starts.txt -num_of_point 4 \
  -density density.txt -out walk.png
echo "Trajectories, density.txt and walk.png are in out/example/; the programs are"
echo "build/random_move, build/plot/random_move_plot, build/gis/random_move_gis and"
echo "build/mpi/random_move_mpi. p0.txt begins:"
head -n 5 p0.txt

mkdir -p gis
cd gis
../../../build/gis/random_move_gis import -raster ../../../examples/landscape.tif \
  -points ../../../examples/sites.geojson -matrix landscape.txt -original_coordinate starts.txt
../../../build/random_move -num_of_point 4 -num_of_move 500 -shift_size 1000 \
  -matrix landscape.txt -original_coordinate starts.txt >/dev/null
../../../build/gis/random_move_gis export -raster ../../../examples/landscape.tif \
  -original_coordinate starts.txt -density density.tif -tracks tracks.gpkg
echo "density.tif and tracks.gpkg, for QGIS, are in out/example/gis/."

# The same raster from Python: the module's visit density as a GeoTIFF and a
# picture beside its fitness.
mkdir -p ../python
cd ../python
PYTHONPATH=../../../build/python /usr/bin/python3 ../../../examples/density_from_geotiff.py \
  --raster ../../../examples/landscape.tif --starts ../../../examples/starts.txt \
  --moves 5000 --seed 7 --visits visits.tif --figure visits.png
echo "From Python (PYTHONPATH=build/python /usr/bin/python3): out/example/python/visits.tif"
echo "and visits.png, by examples/density_from_geotiff.py."

# And from R: the package installed from r/randommove into out/example/R
# (offline: its configure takes the engine sources from this repository),
# then the same raster with its sites as map points.
mkdir -p ../R/library
cd ../R
R CMD INSTALL --no-test-load -l library ../../../r/randommove >install.log 2>&1 ||
  { tail -n 30 install.log; exit 1; }
R_LIBS=library Rscript ../../../examples/density_on_map.R ../../../examples/landscape.tif \
  ../../../examples/sites.geojson 20000 42 visits.tif visits.png
echo "From R (R_LIBS=out/example/R/library): out/example/R/visits.tif and visits.png,"
echo "by examples/density_on_map.R."
