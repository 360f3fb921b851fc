"""The QGIS plugin on Debian's QGIS: enabled and run headless with
qgis_process on terra's elevation raster and Luxembourg's communes, every
algorithm's output equal, cell for cell, to random_move_gis import and
random_move_density with the same seed, on the raster's georeference; and,
in one PyQGIS session (QGIS starts slowly), Cancel through the feedback and
the refusals a user meets. Skipped, saying why, where QGIS is not
installed."""
import json
import os
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

BUILD_DIR = os.environ.get("RM_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("RM_SOURCE_DIR", os.path.dirname(os.path.dirname(__file__)))
PLUGINS = os.path.join(SOURCE_DIR, "qgis")
TERRA = "/usr/lib/R/site-library/terra/ex"
ELEV = os.path.join(TERRA, "elev.tif")
LUX = os.path.join(TERRA, "lux.shp")
# Debian's /usr/bin/qgis_process is a wrapper that passes /etc/default/qgis's
# --noversioncheck, an option of the desktop qgis that 3.22's
# qgis_process.bin refuses as an unknown command; the binary is called
# itself, with the wrapper's one other setting (GRASS's libraries) not
# needed here.
QGIS_PROCESS = "/usr/bin/qgis_process.bin"

if not os.access(QGIS_PROCESS, os.X_OK):
    pytest.skip("QGIS is not installed (Debian: qgis, python3-qgis, qgis-providers)",
                allow_module_level=True)
pytest.importorskip("qgis.core", reason="QGIS is not installed (Debian: python3-qgis)")
for needed in ("rasterio", "rioxarray", "xarray"):
    pytest.importorskip(needed, reason=f"{needed} is not installed (Debian: python3-{needed})")
if not os.path.exists(ELEV):
    pytest.skip("terra's example rasters are not installed (Debian: r-cran-terra)",
                allow_module_level=True)

MOVES, SHIFT_SIZE = 4000, 1000


def program(name):
    folders = {"random_move_density": "density", "random_move_gis": "gis"}
    path = os.path.join(BUILD_DIR, folders[name], name)
    if not os.access(path, os.X_OK):
        pytest.skip(f"{name} is not built")
    return path


@pytest.fixture(scope="module")
def home(tmp_path_factory):
    """A QGIS profile of its own (HOME), with the plugin enabled, and the
    environment qgis_process runs in: no display, the module of this build
    on PYTHONPATH, this source tree's plugin folder on QGIS_PLUGINPATH."""
    folder = tmp_path_factory.mktemp("qgis")
    os.chmod(folder, 0o700)
    env = dict(os.environ, HOME=str(folder), XDG_RUNTIME_DIR=str(folder),
               QT_QPA_PLATFORM="offscreen", QGIS_PLUGINPATH=PLUGINS,
               PYTHONPATH=os.path.join(BUILD_DIR, "python"), PYTHONDONTWRITEBYTECODE="1")
    run = subprocess.run([QGIS_PROCESS, "plugins", "enable", "random_move"], env=env,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    return folder, env


@pytest.fixture(scope="module")
def starts(home):
    """The communes' centres in ETRS89 LAEA (EPSG:3035), another coordinate
    system than the raster's WGS 84, as a GeoPackage of 12 points."""
    folder, _ = home
    path = folder / "starts.gpkg"
    subprocess.run(["ogr2ogr", "-f", "GPKG", "-t_srs", "EPSG:3035", "-nln", "starts",
                    "-dialect", "sqlite", "-sql",
                    "SELECT ST_PointOnSurface(geometry) AS geometry, NAME_2 FROM lux",
                    str(path), LUX], check=True, capture_output=True)
    return str(path)


def qgis_process(env, algorithm, **parameters):
    """Runs `algorithm` headless; its JSON results."""
    arguments = [f"{name}={value}" for name, value in parameters.items()]
    run = subprocess.run([QGIS_PROCESS, "--json", "run", f"random_move:{algorithm}", "--",
                          *arguments], env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    return json.loads(run.stdout[run.stdout.index("{"):])


def program_visits(folder, seed, *import_options, exact=False):
    """random_move_gis import of the raster and starts, then
    random_move_density with the seed: the framed counts; with `exact`,
    random_move_density -exact's expected visits and final distribution."""
    subprocess.run([program("random_move_gis"), "import", "-raster", ELEV, *import_options,
                    "-matrix", "m.txt", "-original_coordinate", "s.txt"], cwd=folder,
                   check=True, capture_output=True)
    with open(folder / "s.txt") as cells:
        points = sum(1 for line in cells if line.strip())
    how = ["-exact", "-final", "f.npy"] if exact else ["-seed", str(seed)]
    subprocess.run([program("random_move_density"), "-matrix", "m.txt", "-original_coordinate",
                    "s.txt", "-num_of_point", str(points), "-num_of_move", str(MOVES),
                    "-shift_size", str(SHIFT_SIZE), *how, "-out", "v.npy"],
                   cwd=folder, check=True, capture_output=True)
    if exact:
        return np.load(folder / "v.npy"), np.load(folder / "f.npy"), points
    return np.load(folder / "v.npy"), points


def georeference(path):
    """What gdalinfo says of a raster's grid: size, geotransform and
    coordinate system."""
    info = json.loads(subprocess.run(["gdalinfo", "-json", path], check=True,
                                     capture_output=True, text=True).stdout)
    return info["size"], info["geoTransform"], info["coordinateSystem"]["wkt"]


def band_of(path):
    import rasterio
    with rasterio.open(path) as raster:
        return raster.read(1), raster.tags(), raster.nodata


@pytest.mark.parametrize("values, seed, use_layer", [
    (0, 18446744073709551615, True),     # fitness, the largest seed, the communes
    (1, 42, False),                      # resistance, 25 random starts
])
def test_visit_density_is_the_programs(home, starts, tmp_path, values, seed, use_layer):
    folder, env = home
    output = str(tmp_path / "visits.tif")
    where = {"STARTS": starts} if use_layer else {"RANDOM_STARTS": 25}
    results = qgis_process(env, "visit_density", RASTER=ELEV, VALUES=values, MOVES=MOVES,
                           SHIFT_SIZE=SHIFT_SIZE, SEED=seed, OUTPUT=output, **where)
    assert results["results"]["SEED"] == str(seed)
    options = (["-points", starts] if use_layer else
               ["-random_points", "25", "-seed", str(seed)])
    if values == 1:
        options += ["-values", "resistance"]
    expected, points = program_visits(tmp_path, seed, *options)
    visits, tags, nodata = band_of(output)
    assert np.isnan(nodata)
    no_data = band_of(ELEV)[0] == -32768
    inside = expected[1:-1, 1:-1].astype(np.float64)
    inside[no_data] = np.nan
    np.testing.assert_array_equal(visits, inside)
    assert np.nansum(visits) == points * (MOVES + 1) - expected[1:-1, 1:-1][no_data].sum()
    assert georeference(output) == georeference(ELEV)
    assert tags["random_move_seed"] == str(seed) and tags["random_move_points"] == str(points)


@pytest.mark.parametrize("algorithm, use_layer", [("exact_visits", True),
                                                  ("final_points", False)])
def test_the_exact_answers_are_the_programs(home, starts, tmp_path, algorithm, use_layer):
    """The exact engine's expected visits (with the communes' centres) and
    final distribution (with random starts, their seed kept): the doubles
    random_move_density -exact and -final write, cell for cell."""
    folder, env = home
    output = str(tmp_path / "exact.tif")
    where = {"STARTS": starts} if use_layer else {"RANDOM_STARTS": 25, "SEED": 77}
    results = qgis_process(env, algorithm, RASTER=ELEV, MOVES=MOVES, SHIFT_SIZE=SHIFT_SIZE,
                           OUTPUT=output, **where)
    options = ["-points", starts] if use_layer else ["-random_points", "25", "-seed", "77"]
    visits, final, points = program_visits(tmp_path, None, *options, exact=True)
    expected = final if algorithm == "final_points" else visits
    inside = expected[1:-1, 1:-1].copy()
    no_data = band_of(ELEV)[0] == -32768
    inside[no_data] = np.nan
    values, tags, nodata = band_of(output)
    assert np.isnan(nodata) and values.dtype == np.float64
    np.testing.assert_array_equal(values, inside)
    assert georeference(output) == georeference(ELEV)
    assert tags["random_move_exact"] == "yes"
    assert results["results"]["SEED"] == ("" if use_layer else "77")
    assert ("random_move_seed" in tags) == (not use_layer)


def test_walks_as_tracks_are_the_walks_counted(home, starts, tmp_path):
    """One line a commune, a vertex at the centre of each cell it stood on:
    counted over every track, the vertices are random_move_density's
    visits with the same seed."""
    import rasterio
    from osgeo import ogr, osr
    folder, env = home
    output = str(tmp_path / "tracks.gpkg")
    qgis_process(env, "walks_as_tracks", RASTER=ELEV, STARTS=starts, MOVES=MOVES,
                 SHIFT_SIZE=SHIFT_SIZE, SEED=9, OUTPUT=output)
    expected, points = program_visits(tmp_path, 9, "-points", starts)
    tracks = ogr.Open(output)
    layer = tracks.GetLayer(0)
    # The same system (OGR hands a layer's out in longitude, latitude order).
    assert layer.GetSpatialRef().IsSame(osr.SpatialReference(georeference(ELEV)[2]),
                                        ["IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES"])
    counts = np.zeros_like(expected)
    with rasterio.open(ELEV) as raster:
        inverse = ~raster.transform
    seen = []
    for feature in layer:
        seen.append((feature.GetField("point"), feature.GetField("moves")))
        line = feature.GetGeometryRef()
        assert line.GetPointCount() == MOVES + 1
        xy = np.array(line.GetPoints())
        columns, rows = inverse * (xy[:, 0], xy[:, 1])
        # Every vertex is a cell's centre.
        np.testing.assert_allclose(columns % 1, 0.5, atol=1e-6)
        np.add.at(counts, (rows.astype(int) + 1, columns.astype(int) + 1), 1)
    assert seen == [(k, MOVES) for k in range(points)]
    np.testing.assert_array_equal(counts, expected)


def test_a_missing_module_says_how_to_install_it(home):
    """Without the module on Python's path, loading the plugin says what
    is missing and how to install it, and adds no algorithm."""
    folder, env = home
    run = subprocess.run([QGIS_PROCESS, "list"], env=dict(env, PYTHONPATH=""),
                         capture_output=True, text=True)
    assert "random_move: the Python module random_move cannot be imported" in run.stderr
    assert "Install the Debian package random-move" in run.stderr
    assert "PYTHONPATH" in run.stderr
    assert "random_move:visit_density" not in run.stdout


# In-process: the plugin loaded as QGIS loads it (the package random_move,
# whose name is the module's), its algorithms run as Processing runs them,
# off the main thread.

@pytest.fixture(scope="module")
def qgis(home):
    folder, env = home
    for name in ("HOME", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM"):
        os.environ[name] = env[name]
    from qgis.core import QgsApplication
    application = QgsApplication([], False)
    application.initQgis()
    sys.path.insert(0, PLUGINS)
    sys.modules.pop("random_move", None)
    import random_move as plugin_package
    assert plugin_package.__file__.startswith(PLUGINS)
    plugin = plugin_package.classFactory(None)
    plugin.initProcessing()
    assert plugin.provider is not None
    yield application
    plugin.unload()
    sys.path.remove(PLUGINS)


class Feedback:
    """A QgsProcessingFeedback that keeps what is reported."""

    def __new__(cls):
        from qgis.core import QgsProcessingFeedback

        class Kept(QgsProcessingFeedback):
            def __init__(self):
                super().__init__()
                self.errors = []

            def reportError(self, error, fatalError=False):  # noqa: N802, N803
                self.errors.append(error)
        return Kept()


def run_algorithm(algorithm, parameters, feedback=None, cancel_at_first_progress=False):
    """Runs the algorithm on a thread of its own, as Processing does; with
    `cancel_at_first_progress` the main thread presses Cancel once the walk
    reports. Returns (ok, results, feedback)."""
    from qgis.core import QgsApplication, QgsProcessingContext
    feedback = feedback or Feedback()
    instance = QgsApplication.processingRegistry().createAlgorithmById(
        f"random_move:{algorithm}")
    outcome = {}

    def work():
        # The context lives on the thread that runs, as Processing moves it.
        context = QgsProcessingContext()
        outcome["result"] = instance.run(parameters, context, feedback)

    thread = threading.Thread(target=work)
    thread.start()
    if cancel_at_first_progress:
        # The walk's first report (Qt's signal would wait for this thread's
        # event loop, which the test does not run).
        waited = 0
        while feedback.progress() <= 0 and thread.is_alive() and waited < 6000:
            time.sleep(0.01)
            waited += 1
        assert thread.is_alive() and feedback.progress() > 0
        feedback.cancel()
    thread.join(120)
    assert not thread.is_alive()
    results, ok = outcome["result"]
    return ok, results, feedback


def test_cancel_stops_a_long_walk_and_writes_nothing(qgis, tmp_path):
    output = tmp_path / "visits.tif"
    ok, _, feedback = run_algorithm("visit_density", {
        "RASTER": ELEV, "RANDOM_STARTS": 200, "MOVES": 10**12, "SHIFT_SIZE": 1000, "SEED": "1",
        "OUTPUT": str(output)}, cancel_at_first_progress=True)
    assert not ok
    assert any("cancelled: the walk was stopped and nothing was written" in error
               for error in feedback.errors), feedback.errors
    assert list(tmp_path.iterdir()) == []


@pytest.fixture(scope="module")
def odd_inputs(home):
    """A point layer off the raster (in Paris) and a raster of two bands."""
    import rasterio
    folder, _ = home
    far = folder / "far.geojson"
    far.write_text('{"type": "FeatureCollection", "features": [{"type": "Feature", '
                   '"properties": {}, "geometry": {"type": "Point", '
                   '"coordinates": [6.1, 49.8]}}, {"type": "Feature", "properties": {}, '
                   '"geometry": {"type": "Point", "coordinates": [2.35, 48.85]}}]}')
    two = folder / "two.tif"
    with rasterio.open(ELEV) as raster:
        profile = dict(raster.profile, count=2)
        band = raster.read(1)
    with rasterio.open(two, "w", **profile) as out:
        out.write(np.stack([band, band]))
    return str(far), str(two)


@pytest.mark.parametrize("make, text", [
    (lambda far, two: {"RASTER": ELEV, "STARTS": far},
     "starts point 2 at 2.35, 48.85 lies outside " + ELEV + ", whose extent is x from "),
    (lambda far, two: {"RASTER": two, "RANDOM_STARTS": 3},
     "two (" + "{two}" + ") has 2 bands: choose the band that holds the values (Band)"),
    (lambda far, two: {"RASTER": two, "BAND": 3, "RANDOM_STARTS": 3},
     "two (" + "{two}" + ") has no band 3: it has 2"),
    (lambda far, two: {"RASTER": ELEV},
     "give either Start points or a number of random starts, not neither"),
    (lambda far, two: {"RASTER": ELEV, "STARTS": far, "RANDOM_STARTS": 3},
     "give either Start points or a number of random starts, not both"),
    (lambda far, two: {"RASTER": ELEV, "RANDOM_STARTS": 3, "SEED": "-1"},
     "Seed must be a whole number from 0 to 2^64 - 1, not '-1'"),
])
@pytest.mark.parametrize("algorithm", ["visit_density", "exact_visits", "walks_as_tracks"])
def test_refusals_say_what_is_wrong(qgis, odd_inputs, tmp_path, algorithm, make, text):
    far, two = odd_inputs
    output = str(tmp_path / ("out.tif" if algorithm == "visit_density" else "out.gpkg"))
    parameters = dict(make(far, two), MOVES=10, SHIFT_SIZE=10, OUTPUT=output)
    ok, _, feedback = run_algorithm(algorithm, parameters)
    assert not ok
    expected = text.replace("{two}", two)
    assert any(error.startswith(expected) for error in feedback.errors), feedback.errors
    assert not os.path.exists(output)


def test_the_seed_drawn_is_logged_and_kept(qgis, tmp_path):
    from qgis.core import QgsProcessingFeedback
    infos = []

    class Logged(QgsProcessingFeedback):
        def pushInfo(self, info):  # noqa: N802 (QGIS's name)
            infos.append(info)

    output = str(tmp_path / "v.tif")
    ok, results, _ = run_algorithm("visit_density", {
        "RASTER": ELEV, "RANDOM_STARTS": 3, "MOVES": 10, "SHIFT_SIZE": 10, "OUTPUT": output},
        feedback=Logged())
    assert ok
    seed = results["SEED"]
    assert f"seed {seed}: give Seed = {seed} to repeat this run" in infos
    assert band_of(output)[1]["random_move_seed"] == seed
    again = str(tmp_path / "again.tif")
    ok, _, _ = run_algorithm("visit_density", {
        "RASTER": ELEV, "RANDOM_STARTS": 3, "MOVES": 10, "SHIFT_SIZE": 10, "SEED": seed,
        "OUTPUT": again})
    assert ok
    np.testing.assert_array_equal(band_of(again)[0], band_of(output)[0])


def test_a_density_opens_with_a_logarithmic_ramp(qgis, tmp_path):
    """The post-processor Processing calls on the loaded layer: a
    pseudocolour ramp whose stops from 1 to the most visits are evenly
    spaced on a log scale, and 0 clear."""
    from qgis.core import (QgsProcessingContext, QgsProcessingFeedback, QgsRasterLayer,
                           QgsSingleBandPseudoColorRenderer)
    from random_move.styles import DensityStyle
    output = str(tmp_path / "v.tif")
    ok, _, _ = run_algorithm("visit_density", {
        "RASTER": ELEV, "RANDOM_STARTS": 40, "MOVES": 3000, "SHIFT_SIZE": 1000, "SEED": "3",
        "OUTPUT": output})
    assert ok
    layer = QgsRasterLayer(output, "visits")
    DensityStyle().postProcessLayer(layer, QgsProcessingContext(), QgsProcessingFeedback())
    renderer = layer.renderer()
    assert isinstance(renderer, QgsSingleBandPseudoColorRenderer)
    items = renderer.shader().rasterShaderFunction().colorRampItemList()
    assert items[0].value == 0 and items[0].color.alpha() == 0
    values = np.array([item.value for item in items[1:]])
    assert values[0] == 1 and values[-1] == np.nanmax(band_of(output)[0])
    np.testing.assert_allclose(np.diff(np.log(values)), np.log(values[-1]) / (len(values) - 1))


def test_a_band_stored_scaled_is_read_as_the_import_reads_it(qgis, tmp_path):
    """The band's own scale and offset apply (stored value x scale +
    offset), as random_move_gis import applies them: the same visits."""
    scaled = str(tmp_path / "scaled.tif")
    subprocess.run(["gdal_translate", "-q", "-a_scale", "0.5", "-a_offset", "-60", ELEV, scaled],
                   check=True)
    output = str(tmp_path / "v.tif")
    ok, _, feedback = run_algorithm("visit_density", {
        "RASTER": scaled, "RANDOM_STARTS": 10, "MOVES": MOVES, "SHIFT_SIZE": SHIFT_SIZE,
        "SEED": "5", "OUTPUT": output})
    assert ok, feedback.errors
    expected, _ = program_visits(tmp_path, 5, "-random_points", "10", "-seed", "5")
    # The program's raster was elev.tif: import the scaled one instead.
    subprocess.run([program("random_move_gis"), "import", "-raster", scaled, "-random_points",
                    "10", "-seed", "5", "-matrix", "m.txt", "-original_coordinate", "s.txt"],
                   cwd=tmp_path, check=True, capture_output=True)
    subprocess.run([program("random_move_density"), "-matrix", "m.txt", "-original_coordinate",
                    "s.txt", "-num_of_point", "10", "-num_of_move", str(MOVES), "-shift_size",
                    str(SHIFT_SIZE), "-seed", "5", "-out", "scaled.npy"], cwd=tmp_path,
                   check=True, capture_output=True)
    scaled_visits = np.load(tmp_path / "scaled.npy")
    assert not np.array_equal(scaled_visits, expected)   # the scale changed the walk
    inside = scaled_visits[1:-1, 1:-1].astype(np.float64)
    inside[band_of(ELEV)[0] == -32768] = np.nan
    np.testing.assert_array_equal(band_of(output)[0], inside)


# Patch connectivity: the cantons as patches (burned from polygons with an
# integer id field, as docs/gis.md's example makes it), a chance of death
# falling with the elevation.

@pytest.fixture(scope="module")
def patch_layers(home):
    folder, _ = home
    cantons = folder / "cantons.gpkg"
    subprocess.run(["ogr2ogr", "-f", "GPKG", str(cantons), LUX, "-nln", "cantons", "-sql",
                    "SELECT CAST(ID_2 AS INTEGER) AS id, NAME_2 AS name FROM lux"],
                   check=True, capture_output=True)
    mortality = folder / "mortality.tif"
    subprocess.run(["gdal_translate", "-q", "-ot", "Float64", "-scale", "141", "547", "0.002",
                    "0", ELEV, str(mortality)], check=True, capture_output=True)
    return str(cantons), str(mortality)


def links_of(path):
    """A links layer's rows: the table's fields and the line's points."""
    from osgeo import ogr
    layers = ogr.Open(path)
    rows = []
    for feature in layers.GetLayer(0):
        line = feature.GetGeometryRef()
        rows.append((feature.GetField("source"), feature.GetField("destination"),
                     feature.GetField("reached"), feature.GetField("share"),
                     None if line is None else line.GetPoints()))
    return rows


def patch_raster(cantons, path):
    """The cantons' ids as an Int32 raster on the elevation's own grid
    (NoData -1 outside every canton)."""
    import rasterio
    from osgeo import ogr
    from rasterio import features
    layers = ogr.Open(cantons)
    shapes = [(json.loads(feature.GetGeometryRef().ExportToJson()), feature.GetField("id"))
              for feature in layers.GetLayer(0)]
    with rasterio.open(ELEV) as raster:
        profile = dict(raster.profile, dtype="int32", nodata=-1)
        ids = features.rasterize(shapes, out_shape=raster.shape, transform=raster.transform,
                                 fill=-1, dtype="int32")
    with rasterio.open(path, "w", **profile) as out:
        out.write(ids, 1)
    return path


@pytest.mark.parametrize("patches_as, with_mortality", [("polygons", True), ("raster", False)])
def test_patch_connectivity_is_the_programs(home, patch_layers, tmp_path, patches_as,
                                            with_mortality):
    """The table is random_move_density -connectivity's CSV byte for byte,
    the deaths its -deaths cell for cell (on the raster's georeference),
    and the links random_move_gis export -links's lines, for the same seed
    on the layers random_move_gis import makes of the same inputs: the
    cantons burned from polygons with a chance of death, and the cantons
    as a raster of ids without one."""
    folder, env = home
    cantons, mortality = patch_layers
    out = {name: str(tmp_path / name) for name in ("table.csv", "links.gpkg", "deaths.tif")}
    if patches_as == "polygons":
        given, imported = {"PATCHES": cantons, "PATCH_FIELD": "id"}, \
            ["-patches", cantons, "-patch_field", "id"]
    else:
        ids = patch_raster(cantons, str(tmp_path / "ids.tif"))
        given, imported = {"PATCHES": ids}, ["-patches", ids]
    walked = ["-patches", "p.txt"]
    if with_mortality:
        given["MORTALITY"] = mortality
        imported += ["-mortality", mortality, "-mortality_out", "mo.txt"]
        walked += ["-mortality", "mo.txt"]
    results = qgis_process(env, "patch_connectivity", RASTER=ELEV, RANDOM_STARTS=500,
                           MOVES=1000, SHIFT_SIZE=SHIFT_SIZE, SEED=7, TABLE=out["table.csv"],
                           LINKS=out["links.gpkg"], DEATHS=out["deaths.tif"], **given)
    subprocess.run([program("random_move_gis"), "import", "-raster", ELEV, "-matrix", "m.txt",
                    "-random_points", "500", "-seed", "7", "-original_coordinate", "s.txt",
                    *imported, "-patches_out", "p.txt"], cwd=tmp_path, check=True,
                   capture_output=True)
    run = subprocess.run([program("random_move_density"), "-matrix", "m.txt",
                          "-original_coordinate", "s.txt", "-num_of_point", "500",
                          "-num_of_move", "1000", "-shift_size", str(SHIFT_SIZE), "-seed", "7",
                          *walked, "-connectivity", "c.csv", "-deaths", "d.npy", "-out",
                          "v.npy"], cwd=tmp_path, check=True, capture_output=True, text=True)
    subprocess.run([program("random_move_gis"), "export", "-raster", ELEV, "-patches", "p.txt",
                    "-connectivity", "c.csv", "-links", "l.gpkg"], cwd=tmp_path, check=True,
                   capture_output=True)
    expected = (tmp_path / "c.csv").read_text()
    assert expected.count("\n") > 100   # many links, some from outside every patch (source 0)
    assert (tmp_path / "table.csv").read_text() == expected
    assert results["results"]["SEED"] == "7"
    alive = results["results"]["ALIVE"]
    assert (f"{alive} of 500 points alive" in run.stdout) == with_mortality
    assert (alive == "500") != with_mortality
    deaths, tags, nodata = band_of(out["deaths.tif"])
    inside = np.load(tmp_path / "d.npy")[1:-1, 1:-1].astype(np.float64)
    no_data = band_of(ELEV)[0] == -32768
    assert inside[no_data].sum() == 0 and (inside.sum() > 0) == with_mortality
    inside[no_data] = np.nan
    np.testing.assert_array_equal(deaths, inside)
    assert georeference(out["deaths.tif"]) == georeference(ELEV)
    assert tags["random_move_seed"] == "7" and tags["random_move_output"] == "deaths"
    lines = links_of(out["links.gpkg"])
    assert lines == links_of(str(tmp_path / "l.gpkg"))
    assert any(line[4] is None for line in lines) and any(line[4] for line in lines)


def test_a_patch_field_that_is_no_integer_is_refused(qgis, tmp_path):
    """lux.shp stores its ids as reals: refused with the field's type, and
    nothing written."""
    out = {name: str(tmp_path / name) for name in ("t.csv", "l.gpkg", "d.tif")}
    ok, _, feedback = run_algorithm("patch_connectivity", {
        "RASTER": ELEV, "RANDOM_STARTS": 3, "MOVES": 10, "SHIFT_SIZE": 10, "PATCHES": LUX,
        "PATCH_FIELD": "ID_2", "TABLE": out["t.csv"], "LINKS": out["l.gpkg"],
        "DEATHS": out["d.tif"]})
    assert not ok
    text = ('lux.shp field "ID_2" is of type Real: patch ids come from a field of whole '
            'numbers (Integer or Integer64)')
    assert any(error.startswith(text) for error in feedback.errors), feedback.errors
    assert list(tmp_path.iterdir()) == []


def test_cancel_stops_a_connectivity_walk_and_writes_nothing(qgis, patch_layers, tmp_path):
    cantons, mortality = patch_layers
    ok, _, feedback = run_algorithm("patch_connectivity", {
        "RASTER": ELEV, "RANDOM_STARTS": 200, "MOVES": 10**12, "SHIFT_SIZE": 1000, "SEED": "1",
        "PATCHES": cantons, "PATCH_FIELD": "id", "MORTALITY": mortality,
        "TABLE": str(tmp_path / "t.csv"), "LINKS": str(tmp_path / "l.gpkg"),
        "DEATHS": str(tmp_path / "d.tif")}, cancel_at_first_progress=True)
    assert not ok
    assert any("cancelled: the walk was stopped and nothing was written" in error
               for error in feedback.errors), feedback.errors
    assert list(tmp_path.iterdir()) == []
