"""connectivity: equal to random_move_density -patches -mortality for a
seed (visits, deaths and the table), the same as density() without
mortality, the laws of certain and of no death, the layers as
arrays, masked arrays and rasters, and the patch files' refusals."""
import csv
import io
import os
import subprocess

import numpy as np
import pytest

import random_move
from conftest import FATAL_LINE, SOURCE_DIR, program

LANDSCAPE = os.path.join(SOURCE_DIR, "examples", "landscape.txt")
STARTS = os.path.join(SOURCE_DIR, "examples", "starts.txt")


@pytest.fixture(scope="module")
def example():
    fitness = random_move.read_matrix(LANDSCAPE)
    starts = np.repeat(random_move.read_starts(STARTS), 50, axis=0)
    # Three patches that touch, and one that holds two of the starts.
    patches = np.zeros(fitness.shape, dtype=np.int64)
    patches[1:5, 1:6] = 1
    patches[5:9, 1:6] = 2
    patches[1:9, 6:9] = 7
    rows, columns = fitness.shape
    mortality = np.zeros(fitness.shape)
    mortality[1:-1, 1:-1] = np.linspace(0, 0.02, (rows - 2) * (columns - 2)).reshape(
        rows - 2, columns - 2)
    return fitness, starts, patches, mortality


def write_grid(path, grid):
    with open(path, "w") as out:
        for row in grid:
            out.write(" ".join(repr(float(v)) if isinstance(v, float) else str(v)
                               for v in row.tolist()) + "\n")


def test_equals_the_program(tmp_path, example):
    fitness, starts, patches, mortality = example
    write_grid(tmp_path / "p.txt", patches)
    write_grid(tmp_path / "m.txt", mortality)
    np.savetxt(tmp_path / "s.txt", starts, fmt="%d")
    result = random_move.connectivity(fitness, starts, 200, 1000, patches=patches,
                                      mortality=mortality, seed=42, threads=3)
    subprocess.run([program("random_move_density"), "-num_of_point", str(len(starts)),
                    "-num_of_move", "200", "-shift_size", "1000", "-matrix", LANDSCAPE,
                    "-original_coordinate", str(tmp_path / "s.txt"), "-seed", "42",
                    "-patches", "p.txt", "-mortality", "m.txt", "-out", "v.npy",
                    "-deaths", "d.npy", "-connectivity", "c.csv"],
                   cwd=tmp_path, check=True, capture_output=True)
    np.testing.assert_array_equal(result.visits, np.load(tmp_path / "v.npy"))
    np.testing.assert_array_equal(result.deaths, np.load(tmp_path / "d.npy"))
    assert result.seed == 42 and result.visits.seed == 42
    assert result.alive == int(result.final.sum())
    assert result.alive + int(result.deaths.sum()) == len(starts)
    with open(tmp_path / "c.csv") as table:
        rows = list(csv.DictReader(table))
    assert len(rows) == len(result.links) > 0
    for row, link in zip(rows, result.links):
        for name in random_move.LINKS_DTYPE.names:
            kind = random_move.LINKS_DTYPE[name].kind
            assert link[name] == (float(row[name]) if kind == "f" else int(row[name])), name
    # The table is a data frame's input as it is.
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame(result.links)
    assert list(frame.columns) == list(random_move.LINKS_DTYPE.names)


def test_without_mortality_the_walk_is_densitys(example):
    fitness, starts, patches, _ = example
    result = random_move.connectivity(fitness, starts, 100, 1000, patches=patches, seed=7)
    np.testing.assert_array_equal(result.visits, random_move.density(fitness, starts, 100, 1000,
                                                                     seed=7))
    assert result.alive == len(starts) and not result.deaths.any()
    zero = random_move.connectivity(fitness, starts, 100, 1000, mortality=np.zeros(fitness.shape),
                                    seed=7)
    np.testing.assert_array_equal(zero.visits, result.visits)
    assert len(zero.links) == 0 and zero.links.dtype == random_move.LINKS_DTYPE


def test_certain_death_ends_every_walk_on_its_first_move(example):
    fitness, starts, _, _ = example
    doom = np.zeros(fitness.shape)
    doom[1:-1, 1:-1] = 1
    result = random_move.connectivity(fitness, starts, 50, 1000, mortality=doom, seed=3)
    assert result.alive == 0 and not result.final.any()
    # Each point's start and its first move are its only visits.
    assert int(result.visits.sum()) == 2 * len(starts)
    assert int(result.deaths.sum()) == len(starts)


def test_masked_layers_and_the_shapes_they_need(example):
    fitness, starts, patches, mortality = example
    plain = random_move.connectivity(fitness, starts, 80, 1000, patches=patches,
                                     mortality=mortality, seed=5)
    masked = np.ma.MaskedArray(patches.astype(np.float32), mask=patches == 0)
    also = random_move.connectivity(fitness, starts, 80, 1000, patches=masked,
                                    mortality=mortality.tolist(), seed=5)
    np.testing.assert_array_equal(also.links, plain.links)
    np.testing.assert_array_equal(also.deaths, plain.deaths)
    with pytest.raises(ValueError, match=r"^patches has 3 rows and 3 columns, but the landscape "
                                         r"has 14 and 20$"):
        random_move.connectivity(fitness, starts, 5, 1000, patches=np.zeros((3, 3)))


@pytest.mark.parametrize("layer, value, text", [
    ("patches", 2.5, 'patches line 3 field 4: "2.5" is not a patch id: ids are 0 (no patch) '
                     "or whole numbers from 1 to 2147483647"),
    ("patches", -1, 'patches line 3 field 4: "-1" is not a patch id'),
    ("patches", 2**31, 'patches line 3 field 4: "2147483648" is not a patch id'),
    ("patches", np.nan, 'patches line 3 field 4: "nan" is not a patch id'),
    ("mortality", 1.5, 'mortality line 3 field 4: "1.5" is not a chance: chances lie in [0, 1]'),
    ("mortality", np.nan, 'mortality line 3 field 4: "nan" is not a chance'),
])
def test_bad_cells_are_refused_in_the_files_words(example, layer, value, text):
    fitness, starts, patches, mortality = example
    layers = {"patches": patches.astype(np.float64), "mortality": mortality.copy()}
    layers[layer][2, 3] = value
    with pytest.raises(ValueError) as refused:
        random_move.connectivity(fitness, starts, 5, 1000, **layers)
    assert str(refused.value).startswith(text)


def test_a_patch_on_the_frame_is_refused_as_the_program_refuses_it(tmp_path, example):
    fitness, starts, patches, _ = example
    framed = patches.copy()
    framed[0, 3] = 4
    write_grid(tmp_path / "patches", framed)
    np.savetxt(tmp_path / "s.txt", starts[:1], fmt="%d")
    run = subprocess.run([program("random_move_density"), "-num_of_point", "1",
                          "-num_of_move", "5", "-shift_size", "1000", "-matrix", LANDSCAPE,
                          "-original_coordinate", "s.txt", "-patches", "patches", "-out",
                          "v.npy", "-seed", "1"], cwd=tmp_path, capture_output=True, text=True)
    assert run.returncode == 1
    with pytest.raises(ValueError) as refused:
        random_move.connectivity(fitness, starts[:1], 5, 1000, patches=framed, seed=1)
    assert FATAL_LINE.match(run.stderr).group(1) == str(refused.value)


def test_rasters_take_layers_on_their_grid(tmp_path):
    rioxarray = pytest.importorskip("rioxarray")
    xarray = pytest.importorskip("xarray")
    values = np.ones((4, 6))
    coords = {"y": 4650000 - 30 * (np.arange(4) + 0.5), "x": 500000 + 30 * (np.arange(6) + 0.5)}
    land = xarray.DataArray(values, coords=coords, dims=("y", "x"))
    land.rio.write_crs("EPSG:32633", inplace=True)
    ids = np.array([[1, 1, 0, 0, 2, 2]] * 4, dtype=np.float64)
    patches = xarray.DataArray(ids, coords=coords, dims=("y", "x"))
    starts = np.array([[500015.0, 4649985.0]] * 20)
    result = random_move.connectivity(land, starts, 30, 1000, patches=patches, seed=9)
    assert isinstance(result.deaths, xarray.DataArray) and result.deaths.name == "deaths"
    assert result.visits.shape == (4, 6)
    same = random_move.connectivity(land, starts, 30, 1000, patches=ids, seed=9)
    np.testing.assert_array_equal(same.links, result.links)
    assert set(result.links["source"]) == {1}
    assert all(result.links["started"] == 20)
    # A raster of resistances walks as its inverse does, as density()'s.
    resistance = land.copy(data=np.arange(1.0, 25.0).reshape(4, 6))
    by_resistance = random_move.connectivity(resistance, starts, 30, 1000, patches=ids, seed=9,
                                             values="resistance")
    by_fitness = random_move.connectivity(resistance.copy(data=1 / resistance.values), starts,
                                          30, 1000, patches=ids, seed=9)
    np.testing.assert_array_equal(by_resistance.visits, by_fitness.visits)
    np.testing.assert_array_equal(by_resistance.links, by_fitness.links)
    assert not np.array_equal(by_resistance.visits, result.visits)


def test_a_raster_layer_on_another_grid_is_placed_as_import_places_it(tmp_path):
    """A patch raster of 10 m cells shifted east and a mortality raster of
    60 m cells beside a raster of 30 m cells: each cell takes the layer's
    cell under its centre, as random_move_gis import -patches/-mortality
    writes it; the cells whose centre lies outside the patches are 0, with
    the import's warning; a layer in another coordinate system is refused."""
    rioxarray = pytest.importorskip("rioxarray")
    xarray = pytest.importorskip("xarray")

    def raster(values, west, cell, path):
        rows, columns = values.shape
        coords = {"y": 4650000 - cell * (np.arange(rows) + 0.5),
                  "x": west + cell * (np.arange(columns) + 0.5)}
        grid = xarray.DataArray(values, coords=coords, dims=("y", "x"))
        grid.rio.write_crs("EPSG:32633", inplace=True)
        grid.rio.to_raster(tmp_path / path)
        return rioxarray.open_rasterio(tmp_path / path, masked=False).squeeze("band", drop=True)

    land = raster(np.linspace(0.5, 2, 24).reshape(4, 6), 500000, 30, "land.tif")
    # 11 x 16 cells of 10 m from x = 500010: the east column's centres
    # (x = 500165) lie beyond it.
    fine = raster(np.arange(12 * 15, dtype=np.float64).reshape(12, 15) // 7 % 4, 500010, 10,
                  "fine.tif")
    coarse = raster(np.array([[0.01, 0.0, 0.02], [0.03, 0.0, 0.04]]), 500000, 60, "coarse.tif")
    imported = subprocess.run([program("random_move_gis"), "import", "-raster", "land.tif",
                               "-patches", "fine.tif", "-patches_out", "p.txt", "-mortality",
                               "coarse.tif", "-mortality_out", "m.txt"], cwd=tmp_path,
                              capture_output=True, text=True)
    assert imported.returncode == 0, imported.stderr
    patch_file = np.loadtxt(tmp_path / "p.txt")
    mortality_file = np.loadtxt(tmp_path / "m.txt")
    starts = np.array([[500015.0 + 30 * (k % 6), 4649985.0 - 30 * (k % 4)] for k in range(30)])
    with pytest.warns(UserWarning) as warned:
        from_rasters = random_move.connectivity(land, starts, 40, 1000, patches=fine,
                                                mortality=coarse, seed=11)
    texts = [str(w.message) for w in warned if "centre outside" in str(w.message)]
    assert len(texts) == 1
    assert "warning: " + texts[0].replace(str(tmp_path / "land.tif"), "land.tif").replace(
        str(tmp_path / "fine.tif"), "fine.tif") + "\n" == imported.stderr
    from_files = random_move.connectivity(land, starts, 40, 1000,
                                          patches=patch_file[1:-1, 1:-1],
                                          mortality=mortality_file[1:-1, 1:-1], seed=11)
    assert len(from_files.links) > 0
    np.testing.assert_array_equal(from_rasters.links, from_files.links)
    for name in ("visits", "deaths", "final"):
        np.testing.assert_array_equal(getattr(from_rasters, name), getattr(from_files, name))
    assert from_rasters.alive == from_files.alive < 30

    degrees = fine.rio.reproject("EPSG:4326")
    with pytest.raises(ValueError, match=r"^patches \(.*\) is in the coordinate system WGS 84 "
                                         r"\(EPSG:4326\), but the landscape raster in WGS 84 / "
                                         r"UTM zone 33N \(EPSG:32633\)"):
        random_move.connectivity(land, starts, 5, 1000, patches=degrees, seed=1)
