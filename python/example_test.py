"""examples/density_from_geotiff.py and density_on_map.py on the shipped
raster: their GeoTIFFs have the raster's georeference and density's visits,
and their figures are drawn."""
import os
import subprocess
import sys

import numpy as np
import pytest
from osgeo import gdal

import random_move
from conftest import SOURCE_DIR

gdal.UseExceptions()
EXAMPLE = os.path.join(SOURCE_DIR, "examples", "density_from_geotiff.py")
RASTER = os.path.join(SOURCE_DIR, "examples", "landscape.tif")
STARTS = os.path.join(SOURCE_DIR, "examples", "starts.txt")
# The example imports the module under test, wherever the test runs.
ENVIRONMENT = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(
    os.path.abspath(random_move.__file__))))


def test_density_from_geotiff(tmp_path):
    subprocess.run([sys.executable, EXAMPLE, "--raster", RASTER, "--starts", STARTS,
                    "--moves", "3000", "--seed", "0x2a", "--visits", "visits.tif",
                    "--figure", "visits.png"], cwd=tmp_path, check=True, capture_output=True,
                   env=ENVIRONMENT)
    assert sorted(os.listdir(tmp_path)) == ["visits.png", "visits.tif"]   # no temporary left

    source, written = gdal.Open(RASTER), gdal.Open(str(tmp_path / "visits.tif"))
    assert written.GetGeoTransform() == source.GetGeoTransform()
    assert written.GetSpatialRef().IsSame(source.GetSpatialRef())
    band = written.GetRasterBand(1)
    assert band.DataType == gdal.GDT_UInt64
    visits = band.ReadAsArray()

    # The same study straight from the module: NoData is fitness 0.
    values = source.GetRasterBand(1).ReadAsArray().astype(float)
    values[values == source.GetRasterBand(1).GetNoDataValue()] = 0
    starts = random_move.read_starts(STARTS)
    expected = random_move.density(random_move.add_frame(values), starts, 3000, 1000, seed=42)
    np.testing.assert_array_equal(visits, expected[1:-1, 1:-1])
    assert visits.sum() == len(starts) * 3001 and not visits[values == 0].any()

    import matplotlib.image
    picture = matplotlib.image.imread(str(tmp_path / "visits.png"))
    assert picture.shape[:2] == (420, 1100)
    assert np.unique(picture.reshape(-1, picture.shape[2]), axis=0).shape[0] > 100  # drawn


def test_density_from_geotiff_refuses_without_leaving_files(tmp_path):
    run = subprocess.run([sys.executable, EXAMPLE, "--raster", RASTER, "--starts", STARTS,
                          "--shift-size", "0", "--seed", "1"], cwd=tmp_path,
                         capture_output=True, text=True, env=ENVIRONMENT)
    assert run.returncode != 0
    assert run.stderr.strip().endswith(
        'ValueError: invalid value "0" for flag -shift_size: must be at least 1 when '
        "-num_of_move is positive")
    assert os.listdir(tmp_path) == []


MAP_EXAMPLE = os.path.join(SOURCE_DIR, "examples", "density_on_map.py")
SITES = os.path.join(SOURCE_DIR, "examples", "sites.geojson")


def test_density_on_map(tmp_path):
    for module in ("rioxarray", "geopandas"):
        pytest.importorskip(module, reason=f"{module} is not installed (Debian: python3-{module})")
    run = subprocess.run([sys.executable, MAP_EXAMPLE, "--raster", RASTER, "--sites", SITES,
                          "--moves", "3000", "--seed", "42", "--visits", "visits.tif",
                          "--figure", "visits.png"], cwd=tmp_path, check=True,
                         capture_output=True, text=True, env=ENVIRONMENT)
    assert run.stdout == ("visits.tif: 12 x 18 cells, 12004 visits, seed 42; visits.png: "
                          "fitness and visits\n")
    assert sorted(os.listdir(tmp_path)) == ["visits.png", "visits.tif"]   # no temporary left

    source, written = gdal.Open(RASTER), gdal.Open(str(tmp_path / "visits.tif"))
    assert written.GetGeoTransform() == source.GetGeoTransform()
    assert written.GetSpatialRef().IsSame(source.GetSpatialRef())
    band = written.GetRasterBand(1)
    assert np.isnan(band.GetNoDataValue())
    # The sites are the example's starts, the raster its matrix: NoData NaN.
    land = source.GetRasterBand(1)
    no_data = land.ReadAsArray() == land.GetNoDataValue()
    fitness = random_move.read_matrix(os.path.join(SOURCE_DIR, "examples", "landscape.txt"))
    expected = random_move.density(fitness, random_move.read_starts(STARTS), 3000, 1000,
                                   seed=42)[1:-1, 1:-1].astype(float)
    expected[no_data] = np.nan
    np.testing.assert_array_equal(band.ReadAsArray(), expected)

    import matplotlib.image
    picture = matplotlib.image.imread(str(tmp_path / "visits.png"))
    assert picture.shape[:2] == (420, 1100)
    assert np.unique(picture.reshape(-1, picture.shape[2]), axis=0).shape[0] > 100  # drawn
