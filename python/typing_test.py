"""The package's type information as mypy reads it (py.typed, the
annotated wrappers and the compiled part's stub): the shipped example and a
typed study pass, and a call that is wrong is caught."""
import os
import shutil
import subprocess
import sys

import pytest

import random_move
from conftest import SOURCE_DIR

TYPED_STUDY = """
import numpy as np
import random_move

fitness: np.ndarray = random_move.read_matrix("landscape.txt")
starts = random_move.random_starts(fitness, 10, seed=1)
visits = random_move.density(fitness, starts, 1e4, 1000, seed=7, progress=True)
paths: random_move.SeededArray = random_move.walk(fitness, starts, 100, 1000, seed=visits.seed)
seed: int | None = paths.seed
runs: dict[int, np.ndarray] = random_move.read_trajectories(".", 3, shape=(14, 20))
"""

# A raster study: a DataArray is a landscape as an array is, and its visits
# are a DataArray (rasterio and geopandas have no type information).
TYPED_RASTER_STUDY = """
import geopandas
import rasterio
import rioxarray
import xarray
import random_move

raster = rioxarray.open_rasterio("landscape.tif")
assert isinstance(raster, xarray.DataArray)
sites = geopandas.read_file("sites.geojson")
visits: xarray.DataArray = random_move.density(raster, sites, 1e4, 1000, seed=7)
seed: int = visits.attrs["seed"]
starts = random_move.random_starts(rasterio.open("landscape.tif"), 10, seed=seed)
paths: random_move.SeededArray = random_move.walk(raster, starts, 100, 1000, seed=1)
"""

WRONG_CALLS = """
import random_move
random_move.density([[0]], [[0, 0]], 10)
random_move.walk([[0]], [[0, 0]], 10, 10, seed=1, thread=2)
random_move.add_frame()
"""


def mypy(tmp_path, files, *extra):
    """mypy's verdict on `files` (name: text), checked in one run."""
    if shutil.which("mypy") is None:
        pytest.skip("mypy is not installed (Debian: mypy)")
    for name, text in files.items():
        (tmp_path / name).write_text(text)
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(random_move.__file__)))
    # mypy reads the package's sources and stubs and never loads the compiled
    # module, so it runs without the sanitizer runtime that the module's own
    # tests preload (and that makes a run over xarray's sources many times
    # slower).
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("LD_PRELOAD", "ASAN_OPTIONS", "PYTHONMALLOC")}
    return subprocess.run(["mypy", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
                           "--python-executable", sys.executable, *extra, *files],
                          capture_output=True, text=True, cwd=tmp_path,
                          env=dict(environment, MYPYPATH=package_root))


def example(name):
    with open(os.path.join(SOURCE_DIR, "examples", name)) as text:
        return text.read()


def test_the_example_and_a_typed_study_pass(tmp_path):
    checked = mypy(tmp_path, {"example.py": example("density_from_geotiff.py"),
                              "atomic_output.py": example("atomic_output.py")},
                   "--check-untyped-defs", "--ignore-missing-imports")
    assert checked.returncode == 0, checked.stdout
    checked = mypy(tmp_path, {"study.py": TYPED_STUDY})
    assert checked.returncode == 0, checked.stdout


def test_the_map_example_and_a_typed_raster_study_pass(tmp_path):
    pytest.importorskip("rioxarray", reason="rioxarray is not installed (Debian: python3-rioxarray)")
    # One run: most of its time goes to reading xarray's types.
    checked = mypy(tmp_path, {"map_example.py": example("density_on_map.py"),
                              "atomic_output.py": example("atomic_output.py"),
                              "raster_study.py": TYPED_RASTER_STUDY},
                   "--check-untyped-defs", "--ignore-missing-imports")
    assert checked.returncode == 0, checked.stdout


def test_wrong_calls_are_caught(tmp_path):
    checked = mypy(tmp_path, {"wrong.py": WRONG_CALLS})
    assert checked.returncode == 1
    lines = [line.split(": error: ")[1].split("  [")[0] for line in checked.stdout.splitlines() if ": error: " in line]
    assert lines == ['Missing positional argument "shift_size" in call to "density"',
                     'Unexpected keyword argument "thread" for "walk"; did you mean "threads"?',
                     'Missing positional argument "interior" in call to "add_frame"'], checked.stdout
