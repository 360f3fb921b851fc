"""examples/density_from_geotiff.py on the shipped raster: its GeoTIFF has
the raster's georeference and density's visits, and its figure is drawn."""
import os
import subprocess
import sys

import numpy as np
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
