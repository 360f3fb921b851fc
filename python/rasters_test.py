"""Rasters with their coordinates: an xarray.DataArray (rioxarray), a
rasterio dataset or one of its bands give, for map points, the cells and
the visits that random_move_gis import and random_move_density give for the
same raster, points and seed, cell for cell; the visits come back as a
DataArray on the raster's grid with its coordinate system, NaN on NoData;
a point off the raster or on NoData is said in the program's words. The
optional modules are imported only when such an input is passed."""
import json
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

import random_move
from conftest import BUILD_DIR, SOURCE_DIR, fatal_text, program

rasterio = pytest.importorskip("rasterio", reason="rasterio is not installed (Debian: "
                               "python3-rasterio)")
xarray = pytest.importorskip("xarray", reason="xarray is not installed (Debian: python3-xarray)")
rioxarray = pytest.importorskip("rioxarray", reason="rioxarray is not installed (Debian: "
                                "python3-rioxarray)")
from rasterio.transform import Affine  # noqa: E402

EXAMPLE_RASTER = os.path.join(SOURCE_DIR, "examples", "landscape.tif")
EXAMPLE_SITES = os.path.join(SOURCE_DIR, "examples", "sites.geojson")
# A 30 m grid turned by 30 degrees about its top left corner.
TURNED = Affine(30 * np.cos(np.pi / 6), 30 * np.sin(np.pi / 6), 500000.0,
                30 * np.sin(np.pi / 6), -30 * np.cos(np.pi / 6), 4650000.0)
NORTH_UP = Affine(30.0, 0.0, 500000.0, 0.0, -30.0, 4650000.0)


def geopandas():
    return pytest.importorskip("geopandas", reason="geopandas is not installed (Debian: "
                               "python3-geopandas)")


def write_raster(path, bands, transform, crs="EPSG:32633", nodata=None, scale=1.0,
                 offset=0.0):
    """A GeoTIFF of `bands` (bands x rows x columns, or rows x columns)."""
    bands = np.asarray(bands)
    if bands.ndim == 2:
        bands = bands[np.newaxis]
    with rasterio.open(path, "w", driver="GTiff", count=bands.shape[0], height=bands.shape[1],
                       width=bands.shape[2], dtype=bands.dtype, crs=crs, transform=transform,
                       nodata=nodata) as out:
        out.write(bands)
        if scale != 1 or offset != 0:
            out.scales = (scale,) * bands.shape[0]
            out.offsets = (offset,) * bands.shape[0]
    return str(path)


def write_points(path, points):
    """A CSV of x and y, as random_move_gis import reads start sites."""
    with open(path, "w") as out:
        out.write("x,y\n" + "".join(f"{x!r},{y!r}\n" for x, y in points))
    return str(path)


def gis_import(folder, raster, points, *extra):
    """random_move_gis import's matrix and start cells, and its standard
    error."""
    run = subprocess.run([program("random_move_gis"), "import", "-raster", raster, "-points",
                          points, "-matrix", "m.txt", "-original_coordinate", "s.txt", *extra],
                         cwd=folder, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return (random_move.read_matrix(str(folder / "m.txt")),
            random_move.read_starts(str(folder / "s.txt")), run.stderr)


def program_visits(folder, points, moves, shift_size, seed):
    """random_move_density's visits of the imported matrix and starts."""
    subprocess.run([program("random_move_density"), "-matrix", "m.txt", "-original_coordinate",
                    "s.txt", "-num_of_point", str(points), "-num_of_move", str(moves),
                    "-shift_size", str(shift_size), "-seed", str(seed), "-out", "v.npy"],
                   cwd=folder, check=True, capture_output=True)
    return np.load(folder / "v.npy")


def expected_visits(counts, no_data):
    """The program's framed counts as the raster route gives them."""
    inside = counts[1:-1, 1:-1].astype(np.float64)
    inside[no_data] = np.nan
    return inside


OPENERS = {
    "DataArray": lambda path: rioxarray.open_rasterio(path),
    "DataArray masked": lambda path: rioxarray.open_rasterio(path, masked=True),
    "DataArray scaled": lambda path: rioxarray.open_rasterio(path, mask_and_scale=True),
    "DataArray 2-D": lambda path: rioxarray.open_rasterio(path).squeeze("band", drop=True),
    "DataArray x, y": lambda path: rioxarray.open_rasterio(path).transpose("band", "x", "y"),
    "rasterio dataset": lambda path: rasterio.open(path),
    "rasterio band": lambda path: rasterio.band(rasterio.open(path), 1),
}


@pytest.fixture
def small(tmp_path, monkeypatch):
    """A small Int16 GeoTIFF stored scaled, with NoData, turned or north-up,
    and map points: inside cells at no particular place in them, one on a
    NoData cell, one on a cell of fitness 0."""
    monkeypatch.chdir(tmp_path)

    def make(transform):
        stored = (np.arange(5 * 7, dtype=np.int16).reshape(5, 7) * 7) % 11 + 1
        stored[1, 3] = -1      # NoData
        stored[3, 2:5] = -1
        stored[2, 5] = -2      # fitness (-2) x 0.5 + 1 = 0
        write_raster(tmp_path / "land.tif", stored, transform, nodata=-1, scale=0.5, offset=1.0)
        cells = [(0.3, 0.8), (2.5, 2.5), (4.9, 6.1), (1.5, 3.5), (2.2, 5.7), (0.0, 0.0)]
        points = [transform * (column, row) for row, column in cells]
        write_points(tmp_path / "pts.csv", points)
        return "land.tif", np.array(points), (stored == -1)
    return make


@pytest.mark.parametrize("opener", OPENERS.keys())
@pytest.mark.parametrize("transform", [NORTH_UP, TURNED], ids=["north-up", "turned"])
def test_a_raster_and_map_points_give_the_programs_visits(tmp_path, small, opener, transform):
    path, points, no_data = small(transform)
    matrix, cells, _ = gis_import(tmp_path, path, "pts.csv")
    expected = program_visits(tmp_path, len(points), 3000, 100, seed=12)
    raster = OPENERS[opener](path)
    with pytest.warns(random_move.StartWarning):
        visits = random_move.density(raster, points, 3000, 100, seed=12)
    assert isinstance(visits, xarray.DataArray) and visits.dims == ("y", "x")
    assert visits.dtype == np.float64 and visits.attrs["seed"] == 12 and visits.name == "visits"
    np.testing.assert_array_equal(visits.values, expected_visits(expected, no_data))
    # The grid is the raster's: its transform, coordinate system and cell
    # centres, so that the visits lie on it in any GIS.
    assert visits.rio.transform() == transform and visits.rio.crs == "EPSG:32633"
    model = rioxarray.open_rasterio(path).squeeze("band")
    for name in ("x", "y") if transform == NORTH_UP else ("xc", "yc"):
        np.testing.assert_array_equal(visits[name].values, model[name].values)
    # The walks start on the import's cells, which start_cells gives.
    np.testing.assert_array_equal(random_move.start_cells(raster, points), cells)
    with pytest.warns(random_move.StartWarning):
        walks = random_move.walk(raster, points, 3000, 100, seed=12)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", random_move.StartWarning)
        np.testing.assert_array_equal(walks, random_move.walk(matrix, cells, 3000, 100, seed=12))


@pytest.mark.parametrize("dtype", [np.float32, np.int16, np.uint8])
@pytest.mark.parametrize("opener", ["DataArray", "rasterio dataset", "rasterio band"])
def test_an_unscaled_band_is_framed_in_its_own_type_and_walks_as_the_import(tmp_path,
                                                                            monkeypatch, dtype,
                                                                            opener):
    monkeypatch.chdir(tmp_path)
    stored = ((np.arange(6 * 8).reshape(6, 8) * 7) % 11 + 1).astype(dtype)
    if np.dtype(dtype).kind == "f":
        stored = stored * np.float32(0.37)
    stored[2, 3] = 99  # NoData
    write_raster(tmp_path / "land.tif", stored, NORTH_UP, nodata=99)
    points = [NORTH_UP * (column + 0.5, row + 0.5) for row, column in [(0, 0), (3, 5), (5, 7)]]
    write_points(tmp_path / "pts.csv", points)
    gis_import(tmp_path, "land.tif", "pts.csv")
    expected = program_visits(tmp_path, len(points), 2000, 1000, seed=5)
    raster = OPENERS[opener]("land.tif")
    from random_move._landscape import landscape_of
    assert landscape_of(raster).values.dtype == dtype  # no float64 copy
    visits = random_move.density(raster, np.array(points), 2000, 1000, seed=5)
    np.testing.assert_array_equal(visits.values, expected_visits(expected, stored == 99))


@pytest.mark.parametrize("dtype", [np.float32, np.int16])
def test_a_negative_value_of_a_typed_band_is_refused_as_the_import_refuses_it(
        tmp_path, monkeypatch, dtype):
    monkeypatch.chdir(tmp_path)
    values = np.ones((4, 5), dtype=dtype)
    values[2, 3] = -1
    write_raster("bad.tif", values, NORTH_UP)
    write_points("p.csv", [(500010, 4649990)])
    expected = program_stop(tmp_path, "bad.tif", "p.csv")
    for raster in (rioxarray.open_rasterio("bad.tif"), rasterio.open("bad.tif")):
        with pytest.raises(ValueError) as error:
            random_move.density(raster, [(500010, 4649990)], 10, 10)
        assert str(error.value) == expected


# rioxarray's own note on writing any rotated raster.
@pytest.mark.filterwarnings("ignore:Transform that is non-rectilinear:UserWarning")
def test_the_visits_go_to_a_geotiff_on_the_raster(tmp_path, small):
    path, points, no_data = small(TURNED)
    with pytest.warns(random_move.StartWarning):
        visits = random_move.density(rioxarray.open_rasterio(path), points, 200, 10, seed=3)
    visits.rio.to_raster(tmp_path / "v.tif")
    with rasterio.open(tmp_path / "v.tif") as written, rasterio.open(path) as land:
        assert written.transform == land.transform and written.crs == land.crs
        back = written.read(1, masked=True)
        np.testing.assert_array_equal(np.ma.getmaskarray(back), no_data)
        np.testing.assert_array_equal(back.filled(0), np.nan_to_num(visits.values))


# rioxarray's own note on writing any rotated raster.
@pytest.mark.filterwarnings("ignore:Transform that is non-rectilinear:UserWarning")
@pytest.mark.parametrize("exact", [True, False])
def test_exact_and_final_maps_lie_on_the_raster(tmp_path, small, exact):
    """The exact answer and the final distribution of a raster are those of
    the imported matrix and cells, on the raster's grid like the visits:
    float64, NaN on NoData, its transform and coordinate system."""
    path, points, no_data = small(TURNED)
    matrix, cells, _ = gis_import(tmp_path, path, "pts.csv")
    seeded = {} if exact else {"seed": 4}
    with pytest.warns(random_move.StartWarning):
        visits, final = random_move.density(rioxarray.open_rasterio(path), points, 300, 100,
                                            exact=exact, final=True, **seeded)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", random_move.StartWarning)
        on_matrix = random_move.density(matrix, cells, 300, 100, exact=exact, final=True,
                                        **seeded)
    for result, name, framed in ((visits, "visits", on_matrix.visits),
                                 (final, "final", on_matrix.final)):
        assert isinstance(result, xarray.DataArray) and result.name == name
        assert result.dtype == np.float64 and result.dims == ("y", "x")
        assert result.attrs.get("seed") == (None if exact else 4)
        np.testing.assert_array_equal(result.values, expected_visits(framed, no_data))
        assert result.rio.transform() == TURNED and result.rio.crs == "EPSG:32633"
    final.rio.to_raster(tmp_path / "f.tif")
    with rasterio.open(tmp_path / "f.tif") as written:
        assert written.transform == TURNED and written.dtypes[0] == "float64"
        np.testing.assert_array_equal(written.read(1, masked=True).filled(np.nan), final.values)


@pytest.mark.parametrize("starts_kind", ["GeoDataFrame", "GeoSeries", "map x, y"])
@pytest.mark.parametrize("opener", ["DataArray", "rasterio dataset"])
def test_the_example_sites_in_longitude_and_latitude(tmp_path, starts_kind, opener):
    gpd = geopandas()
    _, cells, _ = gis_import(tmp_path, EXAMPLE_RASTER, EXAMPLE_SITES)
    expected = program_visits(tmp_path, len(cells), 1000, 1000, seed=7)
    sites = gpd.read_file(EXAMPLE_SITES)
    assert sites.crs == "EPSG:4326"
    starts = {"GeoDataFrame": sites, "GeoSeries": sites.geometry,
              # The centres of the cells the import gave, in the raster's system.
              "map x, y": np.column_stack([500000 + (cells[:, 1] + 0.5) * 100,
                                           4650200 - (cells[:, 0] + 0.5) * 100])}[starts_kind]
    raster = OPENERS[opener](EXAMPLE_RASTER)
    visits = random_move.density(raster, starts, 1000, 1000, seed=7)
    no_data = np.isnan(rioxarray.open_rasterio(EXAMPLE_RASTER, masked=True).values[0])
    assert no_data.sum() == 9
    np.testing.assert_array_equal(visits.values, expected_visits(expected, no_data))


def test_an_unseeded_raster_study_carries_its_seed():
    raster = rioxarray.open_rasterio(EXAMPLE_RASTER)
    starts = random_move.random_starts(raster, 5)
    visits = random_move.density(raster, starts, 500, 100)
    seed = visits.attrs["seed"]
    assert isinstance(seed, int) and 0 <= seed < 2**64
    again = random_move.density(raster, starts, 500, 100, seed=seed)
    assert again.identical(visits)
    assert float(visits.sum()) == 5 * 501


@pytest.mark.parametrize("weights", [None, "fitness", "array"])
def test_random_starts_beside_a_raster_are_cell_centres(tmp_path, weights):
    raster = rioxarray.open_rasterio(EXAMPLE_RASTER)
    framed = random_move.read_matrix(os.path.join(SOURCE_DIR, "examples", "landscape.txt"))
    by = {"array": np.arange(12 * 18, dtype=float).reshape(12, 18) % 5}.get(weights, weights)
    got = random_move.random_starts(raster, 300, seed=99, weights=by)
    assert got.dtype == np.float64 and got.shape == (300, 2) and got.seed == 99
    framed_by = random_move.add_frame(by) if weights == "array" else weights
    cells = random_move.random_starts(framed, 300, seed=99, weights=framed_by)
    np.testing.assert_array_equal(got[:, 0], 500000 + (cells[:, 1] + 0.5) * 100)
    np.testing.assert_array_equal(got[:, 1], 4650200 - (cells[:, 0] + 0.5) * 100)
    # Placed back, they are those cells.
    np.testing.assert_array_equal(random_move.walk(raster, got, 20, 100, seed=4),
                                  random_move.walk(framed, cells, 20, 100, seed=4))
    with pytest.raises(ValueError) as error:
        random_move.random_starts(raster, 3, weights=framed)
    assert str(error.value) == "weights must have the shape of the raster, 12 x 18, not 14 x 20"


def test_random_starts_beside_a_raster_are_random_move_gis_random_points(tmp_path):
    subprocess.run([program("random_move_gis"), "import", "-raster", EXAMPLE_RASTER, "-matrix",
                    "m.txt", "-random_points", "400", "-seed", "31", "-original_coordinate",
                    "s.txt"], cwd=tmp_path, check=True, capture_output=True)
    cells = random_move.read_starts(str(tmp_path / "s.txt"))
    raster = rasterio.open(EXAMPLE_RASTER)
    got = random_move.random_starts(raster, 400, seed=31)
    np.testing.assert_array_equal(random_move.density(raster, got, 0, 1).values,
                                  expected_visits(random_move.density(
                                      random_move.read_matrix(str(tmp_path / "m.txt")), cells,
                                      0, 1), raster.read_masks(1) == 0))


def program_stop(tmp_path, raster, points):
    return fatal_text([program("random_move_gis"), "import", "-raster", raster, "-points",
                       points, "-matrix", "m.txt", "-original_coordinate", "s.txt"], tmp_path)


@pytest.mark.parametrize("transform", [NORTH_UP, TURNED], ids=["north-up", "turned"])
@pytest.mark.parametrize("opener", ["DataArray", "rasterio dataset"])
def test_a_point_off_the_raster_is_refused_in_the_programs_words(tmp_path, small, transform,
                                                                 opener):
    path, points, _ = small(transform)
    off = np.vstack([points[:2], [transform * (-0.2, 3.0)], points[2:]])
    write_points(tmp_path / "off.csv", off)
    expected = program_stop(tmp_path, path, "off.csv")
    assert expected.startswith("off.csv point 3 at ") and " lies outside land.tif" in expected
    for function in (random_move.density, random_move.walk):
        with pytest.raises(ValueError) as error:
            function(OPENERS[opener](path), off, 10, 10, seed=1)
        assert str(error.value) == expected.replace("off.csv", "starts", 1)


def test_points_on_no_data_are_said_once_in_the_programs_words(tmp_path, small):
    path, points, _ = small(NORTH_UP)
    _, _, notes = gis_import(tmp_path, path, "pts.csv")
    # The program warns of each; a call warns once, naming the first.
    lines = notes.splitlines()
    assert len(lines) == 2 and lines[0] == ("warning: pts.csv point 4 at 500105, 4649955 lies on "
                                            "row 1 column 3, whose fitness is 0: it will never "
                                            "move")
    first = lines[0].replace("warning: pts.csv", "starts", 1)
    for opener in OPENERS.values():
        # Slots fine enough that only the starts are warned of.
        with pytest.warns(random_move.StartWarning) as caught:
            random_move.density(opener(path), points, 10, 1000, seed=1)
        assert [str(w.message) for w in caught] == [
            first + ", nor will 1 other start on a cell of fitness 0"]
        assert caught[0].filename == __file__


def test_points_in_a_system_the_raster_lacks_and_points_that_are_none(tmp_path, monkeypatch):
    gpd = geopandas()
    monkeypatch.chdir(tmp_path)
    write_raster("plain.tif", np.ones((3, 4)), NORTH_UP, crs=None)
    expected = program_stop(tmp_path, "plain.tif", EXAMPLE_SITES)
    sites = gpd.read_file(EXAMPLE_SITES)
    for raster in (rioxarray.open_rasterio("plain.tif"), rasterio.open("plain.tif")):
        with pytest.raises(ValueError) as error:
            random_move.density(raster, sites, 10, 10, seed=1)
        assert str(error.value) == expected.replace(EXAMPLE_SITES, "starts", 1)
        assert str(error.value) == ("starts is in the coordinate system WGS 84 (EPSG:4326), but "
                                    "the raster has none to bring its points into")
    # Points without a system are taken in the raster's.
    inside = gpd.GeoSeries(gpd.points_from_xy([500010, 500100], [4649990, 4649920]))
    visits = random_move.density(rasterio.open("plain.tif"), inside, 0, 1)
    assert visits.values[0, 0] == 1 and visits.values[2, 3] == 1 and visits.rio.crs is None

    shapely = pytest.importorskip("shapely.geometry")
    land = rioxarray.open_rasterio(EXAMPLE_RASTER)
    features = [{"type": "Feature", "properties": {}, "geometry": geometry} for geometry in (
        {"type": "Point", "coordinates": [500250, 4649650]},
        {"type": "LineString", "coordinates": [[500100, 4649100], [500300, 4649300]]})]
    in_utm = {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::32633"}}
    with open("lines.geojson", "w") as out:
        json.dump({"type": "FeatureCollection", "crs": in_utm, "features": features}, out)
    expected = program_stop(tmp_path, EXAMPLE_RASTER, "lines.geojson")
    assert expected == "lines.geojson point 2 is a LINESTRING, not a point"
    lines = gpd.read_file("lines.geojson")
    for starts in (lines, lines.geometry):
        with pytest.raises(ValueError) as error:
            random_move.density(land, starts, 10, 10)
        assert str(error.value) == "starts point 2 is a LINESTRING, not a point"
    empty = gpd.GeoSeries([shapely.Point(500250, 4649650), None], crs="EPSG:32633")
    with pytest.raises(ValueError) as error:
        random_move.density(land, empty, 10, 10)
    assert str(error.value) == "starts point 2 has no geometry"


def test_a_point_the_raster_system_cannot_hold_is_refused_in_the_programs_words(tmp_path):
    gpd = geopandas()
    # Point 1 lies off the raster, but as in the import every point is
    # brought over before any is placed.
    features = [{"type": "Feature", "properties": {},
                 "geometry": {"type": "Point", "coordinates": coordinates}}
                for coordinates in ([14.9, 42], [14.9, 142])]
    with open(tmp_path / "far.geojson", "w") as out:
        json.dump({"type": "FeatureCollection", "features": features}, out)
    expected = program_stop(tmp_path, EXAMPLE_RASTER, "far.geojson")
    assert expected == ("far.geojson point 2 at 14.9, 142 cannot be brought into WGS 84 / UTM "
                        "zone 33N (EPSG:32633): Invalid coordinate")
    with pytest.raises(ValueError) as error:
        random_move.density(rasterio.open(EXAMPLE_RASTER),
                            gpd.read_file(tmp_path / "far.geojson"), 10, 10)
    assert str(error.value) == expected.replace("far.geojson", "starts", 1)


def test_a_value_no_fitness_can_be_is_refused_as_the_import_refuses_it(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    values = np.ones((4, 5))
    values[2, 3] = -1
    write_raster("bad.tif", values, NORTH_UP)
    write_points("p.csv", [(500010, 4649990)])
    expected = program_stop(tmp_path, "bad.tif", "p.csv")
    assert expected.endswith("value -1 is refused: a fitness must not be negative")
    for raster in (rioxarray.open_rasterio("bad.tif"), rasterio.open("bad.tif")):
        with pytest.raises(ValueError) as error:
            random_move.density(raster, [(500010, 4649990)], 10, 10)
        assert str(error.value) == expected


@pytest.mark.parametrize("make, starts, text", [
    (lambda: xarray.DataArray(np.ones((3, 3)), dims=("a", "b")), [[0, 0]],
     "fitness is an xarray.DataArray of dimensions ('a', 'b'), without the x and y of a raster "
     "(rioxarray's set_spatial_dims names them); or pass its values, a plain array with the "
     "zero frame"),
    (lambda: rioxarray.open_rasterio("two.tif"), [[0, 0]],
     "fitness has 2 bands; one band is a landscape: pass fitness.sel(band=B)"),
    (lambda: xarray.DataArray(np.ones((2, 3, 3)), dims=("time", "y", "x")), [[0, 0]],
     "fitness has 2 values along 'time'; a landscape is one band of y and x: pass "
     "fitness.isel(time=K)"),
    (lambda: rasterio.open("two.tif"), [[0, 0]],
     "fitness has 2 bands; one band is a landscape: pass rasterio.band(dataset, B)"),
    (lambda: rasterio.band(rasterio.open("two.tif"), 2), [[500010, 4649990, 0]],
     "starts beside a raster must be map points in its coordinate system: an n x 2 array of x "
     "and y, or a geopandas GeoDataFrame of points; not an array of 1 x 3"),
    (lambda: rasterio.band(rasterio.open("two.tif"), 2), [["a", "b"]],
     "starts beside a raster must be map points in its coordinate system: an n x 2 array of x "
     "and y, or a geopandas GeoDataFrame of points; not an array of <U1"),
    (lambda: rasterio.band(rasterio.open("two.tif"), 2), [[500010, np.nan]],
     "starts point 1: y nan is not a number"),
    (lambda: xarray.DataArray(np.array([["a"]]), dims=("y", "x")), [[0, 0]],
     "fitness must hold real numbers, not <U1"),
])
def test_refusals(tmp_path, monkeypatch, make, starts, text):
    monkeypatch.chdir(tmp_path)
    write_raster("two.tif", np.ones((2, 3, 4)), NORTH_UP)
    with pytest.raises(ValueError) as error:
        random_move.density(make(), starts, 10, 10)
    assert str(error.value) == text


def test_band_two_is_the_imports_band_two(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    bands = np.stack([np.ones((4, 5)), np.arange(20.0).reshape(4, 5) % 3])
    write_raster("two.tif", bands, NORTH_UP)
    points = [(500010, 4649990), (500100, 4649920), (500140, 4649890)]
    write_points("p.csv", points)
    subprocess.run([program("random_move_gis"), "import", "-raster", "two.tif", "-band", "2",
                    "-points", "p.csv", "-matrix", "m.txt", "-original_coordinate", "s.txt"],
                   check=True, capture_output=True)
    expected = program_visits(tmp_path, 3, 500, 10, seed=8)
    for raster in (rasterio.band(rasterio.open("two.tif"), 2),
                   rioxarray.open_rasterio("two.tif").sel(band=2)):
        with pytest.warns(random_move.StartWarning):
            visits = random_move.density(raster, points, 500, 10, seed=8)
        np.testing.assert_array_equal(visits.values, expected_visits(expected, bands[1] < 0))


def test_resistances_are_the_imports_resistances(tmp_path, monkeypatch):
    """values="resistance" frames 1 / value as import -values resistance
    does (an infinite resistance is never entered), and refuses a
    resistance of 0 in its words."""
    monkeypatch.chdir(tmp_path)
    resistance = np.arange(1.0, 21.0).reshape(4, 5) % 7 + 0.5
    resistance[1, 2] = np.inf
    write_raster("r.tif", resistance, NORTH_UP)
    points = [(500010, 4649990), (500100, 4649920), (500140, 4649890)]
    write_points("p.csv", points)
    matrix, cells, _ = gis_import(tmp_path, "r.tif", "p.csv", "-values", "resistance")
    expected = program_visits(tmp_path, 3, 800, 50, seed=5)
    for raster in (rasterio.open("r.tif"), rioxarray.open_rasterio("r.tif")):
        visits = random_move.density(raster, points, 800, 50, seed=5, values="resistance")
        np.testing.assert_array_equal(visits.values, expected_visits(expected, resistance < 0))
        drawn = random_move.random_starts(raster, 50, seed=3, values="resistance")
        assert not np.any(np.all(drawn == (500075, 4649955), axis=1))  # the infinite one
    walks = random_move.walk(rasterio.open("r.tif"), points, 800, 50, seed=5, values="resistance")
    np.testing.assert_array_equal(walks, random_move.walk(matrix, cells, 800, 50, seed=5))
    resistance[2, 1] = 0
    write_raster("zero.tif", resistance, NORTH_UP)
    refused = fatal_text([program("random_move_gis"), "import", "-raster", "zero.tif", "-values",
                          "resistance", "-points", "p.csv", "-matrix", "m.txt",
                          "-original_coordinate", "s.txt"], cwd=tmp_path)
    assert "greater than 0" in refused
    with pytest.raises(ValueError) as error:
        random_move.density(rasterio.open("zero.tif"), points, 10, 10, values="resistance")
    assert str(error.value) == refused
    for landscape, values, text in [
            (rasterio.open("r.tif"), "cost", 'values must be "fitness" or "resistance", '
             "not 'cost'"),
            (np.ones((4, 4)), "resistance", 'values="resistance" is for a raster (a DataArray '
             "or a rasterio dataset or band); an array is the fitness itself: pass "
             "1 / resistance")]:
        with pytest.raises(ValueError) as error:
            random_move.density(landscape, [[0, 0]], 10, 10, values=values)
        assert str(error.value) == text


def run_python(code):
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=dict(os.environ, PYTHONPATH=os.path.join(BUILD_DIR, "python")))


def test_the_raster_modules_are_imported_only_for_a_raster():
    run = run_python("import sys, numpy as np, random_move\n"
                     "land = random_move.add_frame(np.ones((3, 3)))\n"
                     "random_move.density(land, [[1, 1]], 10, 10, seed=1)\n"
                     "random_move.random_starts(land, 3, seed=1)\n"
                     "loaded = {'xarray', 'rioxarray', 'rasterio', 'geopandas', 'pyproj'} & "
                     "set(sys.modules)\n"
                     "assert not loaded, loaded\n")
    assert run.returncode == 0, run.stderr


def test_without_rioxarray_a_raster_says_what_is_missing():
    # rioxarray made unimportable, as where it is not installed: a DataArray
    # is refused, and so are a rasterio dataset's visits, before the walk;
    # its walk needs no xarray.
    run = run_python("import sys, numpy as np, rasterio, xarray\n"
                     "sys.modules['rioxarray'] = None\n"
                     "import random_move\n"
                     f"land = rasterio.open({EXAMPLE_RASTER!r})\n"
                     "walks = random_move.walk(land, [[500250, 4649650]], 10, 10, seed=1)\n"
                     "assert walks.shape == (1, 10, 2)\n"
                     "def walked(points, moves):\n"
                     "    raise SystemExit('the walk began')\n"
                     "for fitness in (land, xarray.DataArray(np.ones((3, 3)), dims=('y', 'x'))):\n"
                     "    try:\n"
                     "        random_move.density(fitness, [[500250, 4649650]], 10, 10,\n"
                     "                            progress=walked)\n"
                     "    except ImportError as error:\n"
                     "        print(error)\n")
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [
        "the visits of a raster, with its coordinate system, needs rioxarray, which is not "
        "installed (Debian: python3-rioxarray)",
        "an xarray.DataArray, taken as a raster with coordinates, needs rioxarray, which is not "
        "installed (Debian: python3-rioxarray)"]
