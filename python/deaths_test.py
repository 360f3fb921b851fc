"""density(mortality=, deaths=): a chance of death on every cell, sampled and
exact. The exact answer against a propagation with deaths written here in
exact fractions on a 3 x 3 landscape and against random_move_density -exact
-mortality -deaths -final byte for byte; the sampled one against
connectivity() without patches and the program with the same seed, and by
its law against the exact one; the layers as connectivity() takes them; and
the refusals in the program's words."""
import os
import subprocess
from fractions import Fraction

import numpy as np
import pytest

import random_move
from conftest import SOURCE_DIR, fatal_text, program
from exact_test import STEPS, slot_counts
from walks_test import ENDLESS, interrupt_after_first_report

LANDSCAPE = os.path.join(SOURCE_DIR, "examples", "landscape.txt")
STARTS = os.path.join(SOURCE_DIR, "examples", "starts.txt")

# A 3 x 3 interior of odd values with its frame, chances of death on some
# cells (one certain), and starts on it, one twice.
TINY = random_move.add_frame(np.array([[1.0, 3, 2], [0.5, 4, 1], [2, 0, 6]]))
TINY_CHANCES = np.pad(np.array([[0.0, 0.1, 0], [0.25, 0, 1], [0, 0.5, 0.03125]]), 1)
TINY_STARTS = [[0, 0], [1, 1], [1, 1], [2, 2]]


def propagated_with_deaths(fitness, chances, starts, moves, shift_size):
    """The expected visits, the expected points alive on each cell after the
    last move, and the expected deaths, in exact fractions: each move spreads
    every cell's mass by its slots, every cell's arriving mass is visited,
    and its chance's share of it dies."""
    mass = {}
    for x, y in starts:
        cell = (int(x) + 1, int(y) + 1)
        mass[cell] = mass.get(cell, 0) + Fraction(1)
    visits, deaths = dict(mass), {}
    for _ in range(moves):
        after = {}
        for (row, column), weight in mass.items():
            for count, (dr, dc) in zip(slot_counts(fitness, row, column, shift_size), STEPS):
                if count:
                    to = (row + dr, column + dc)
                    after[to] = after.get(to, 0) + weight * Fraction(count, shift_size)
        mass = {}
        for cell, weight in after.items():
            visits[cell] = visits.get(cell, 0) + weight
            dying = weight * Fraction(float(chances[cell]))
            deaths[cell] = deaths.get(cell, 0) + dying
            mass[cell] = weight - dying
    return tuple(as_array(values, fitness.shape) for values in (visits, mass, deaths))


def as_array(values, shape):
    array = np.zeros(shape)
    for cell, value in values.items():
        array[cell] = float(value)
    return array


@pytest.fixture(scope="module")
def example():
    fitness = random_move.read_matrix(LANDSCAPE)
    starts = np.repeat(random_move.read_starts(STARTS), 40, axis=0)
    rows, columns = fitness.shape
    chances = np.zeros(fitness.shape)
    chances[1:-1, 1:-1] = np.linspace(0, 0.03, (rows - 2) * (columns - 2)).reshape(
        rows - 2, columns - 2)
    return fitness, starts, chances


def write_grid(path, grid):
    with open(path, "w") as out:
        for row in grid:
            out.write(" ".join(repr(float(v)) for v in row.tolist()) + "\n")


def run_program(folder, fitness_path, starts, moves, *extra):
    """random_move_density on the starts with -out v.npy, -final f.npy and
    -deaths d.npy: the three arrays."""
    np.savetxt(folder / "s.txt", starts, fmt="%d")
    run = subprocess.run([program("random_move_density"), "-num_of_point", str(len(starts)),
                          "-num_of_move", str(moves), "-shift_size", "1000", "-matrix",
                          fitness_path, "-original_coordinate", "s.txt", "-out", "v.npy",
                          "-final", "f.npy", "-deaths", "d.npy", *extra], cwd=folder,
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    return tuple(np.load(folder / name) for name in ("v.npy", "f.npy", "d.npy"))


@pytest.mark.filterwarnings("ignore::RuntimeWarning")  # 7 slots lose directions
@pytest.mark.parametrize("moves, shift_size", [(0, 1000), (1, 1000), (30, 1000), (25, 7)])
def test_exact_is_the_law_with_deaths_propagated(moves, shift_size):
    result = random_move.density(TINY, TINY_STARTS, moves, shift_size, exact=True,
                                 mortality=TINY_CHANCES, final=True, deaths=True)
    assert isinstance(result, random_move.VisitsFinalAndDeaths)
    expected = propagated_with_deaths(TINY, TINY_CHANCES, TINY_STARTS, moves, shift_size)
    for got, want in zip(result, expected):
        assert got.dtype == np.float64 and got.seed is None
        np.testing.assert_array_equal(got == 0, want == 0)
        np.testing.assert_allclose(got, want, rtol=1e-12, atol=0)
    assert result.final.sum() + result.deaths.sum() == pytest.approx(len(TINY_STARTS), rel=1e-12)
    # Fewer outputs asked for: the same bytes of the others.
    visits = random_move.density(TINY, TINY_STARTS, moves, shift_size, exact=True,
                                 mortality=TINY_CHANCES)
    assert visits.tobytes() == result.visits.tobytes()
    without_final = random_move.density(TINY, TINY_STARTS, moves, shift_size, exact=True,
                                        mortality=TINY_CHANCES, deaths=True)
    assert without_final.final is None
    assert without_final.deaths.tobytes() == result.deaths.tobytes()
    pair = random_move.density(TINY, TINY_STARTS, moves, shift_size, exact=True,
                               mortality=TINY_CHANCES, final=True)
    assert isinstance(pair, random_move.VisitsAndFinal)
    assert pair.final.tobytes() == result.final.tobytes()


def test_exact_is_the_programs_bytes_on_any_threads(tmp_path, example):
    fitness, starts, chances = example
    write_grid(tmp_path / "m.txt", chances)
    files = run_program(tmp_path, LANDSCAPE, starts, 300, "-exact", "-mortality", "m.txt")
    for threads in (1, 3, None):
        result = random_move.density(fitness, starts, 300, 1000, exact=True, mortality=chances,
                                     final=True, deaths=True, threads=threads)
        for got, written in zip(result, files):
            assert written.dtype == np.dtype("<f8")
            assert got.tobytes() == written.tobytes()
    # Without mortality nobody dies, in the program as here.
    plain = run_program(tmp_path, LANDSCAPE, starts, 300, "-exact")
    result = random_move.density(fitness, starts, 300, 1000, exact=True, final=True, deaths=True)
    for got, written in zip(result, plain):
        assert got.tobytes() == written.tobytes()
    assert not result.deaths.any()


def test_sampling_is_connectivitys_and_the_programs(tmp_path, example):
    fitness, starts, chances = example
    write_grid(tmp_path / "m.txt", chances)
    files = run_program(tmp_path, LANDSCAPE, starts, 300, "-seed", "77", "-mortality", "m.txt")
    result = random_move.density(fitness, starts, 300, 1000, seed=77, mortality=chances,
                                 final=True, deaths=True, threads=2)
    walked = random_move.connectivity(fitness, starts, 300, 1000, mortality=chances, seed=77)
    for name, written in zip(result._fields, files):
        got = getattr(result, name)
        assert got.dtype == np.uint64 and got.seed == 77, name
        np.testing.assert_array_equal(got, written)
        np.testing.assert_array_equal(got, getattr(walked, name))
    assert 0 < int(result.deaths.sum()) < len(starts)
    assert int(result.final.sum()) == walked.alive
    # deaths=True without mortality: density()'s walk, nobody dead.
    visits, final, deaths = random_move.density(fitness, starts, 300, 1000, seed=77, final=True,
                                                deaths=True)
    np.testing.assert_array_equal(visits, random_move.density(fitness, starts, 300, 1000, seed=77))
    assert deaths.dtype == np.uint64 and not deaths.any() and int(final.sum()) == len(starts)


def test_sampled_deaths_approach_the_exact_ones():
    """Over many points each cell's deaths are binomial (a point dies at most
    once), so they lie within 6 standard deviations (and one point) of their
    expectation; so do the survivors on each cell."""
    points = 20000
    starts = np.tile([[1, 1]], (points, 1))
    exact = random_move.density(TINY, starts, 12, 1000, exact=True, mortality=TINY_CHANCES,
                                final=True, deaths=True)
    sampled = random_move.density(TINY, starts, 12, 1000, seed=5, mortality=TINY_CHANCES,
                                  final=True, deaths=True)
    for got, want in ((sampled.deaths, exact.deaths), (sampled.final, exact.final)):
        chance = want / points
        assert (np.abs(got - want) <= 6 * np.sqrt(points * chance * (1 - chance)) + 1).all()
    assert exact.deaths.sum() > 1000


def test_certain_death_everywhere_and_none():
    starts = [[0, 0], [2, 2]]
    doom = np.pad(np.ones((3, 3)), 1)
    for exact in (True, False):
        seed = {} if exact else {"seed": 1}
        visits, final, deaths = random_move.density(TINY, starts, 9, 1000, exact=exact,
                                                    mortality=doom, final=True, deaths=True,
                                                    **seed)
        # The start, then the first move's cell, where each point dies.
        assert visits.sum() == pytest.approx(4) and deaths.sum() == pytest.approx(2)
        assert not final.any()
        none = random_move.density(TINY, starts, 9, 1000, exact=exact, deaths=True,
                                   mortality=np.zeros(TINY.shape), **seed)
        plain = random_move.density(TINY, starts, 9, 1000, exact=exact, **seed)
        assert none.visits.tobytes() == plain.tobytes() and not none.deaths.any()


def test_masked_and_listed_layers_and_a_masked_landscape():
    masked = np.ma.MaskedArray(TINY_CHANCES * 0.5, mask=TINY_CHANCES == 0)
    as_masked = random_move.density(TINY, TINY_STARTS, 20, 1000, exact=True, mortality=masked,
                                    deaths=True)
    filled = random_move.density(TINY, TINY_STARTS, 20, 1000, exact=True,
                                 mortality=np.where(TINY_CHANCES == 0, 0, TINY_CHANCES * 0.5),
                                 deaths=True)
    assert as_masked.deaths.tobytes() == filled.deaths.tobytes()
    listed = random_move.density(TINY, TINY_STARTS, 20, 1000, exact=True,
                                 mortality=TINY_CHANCES.tolist(), deaths=True)
    assert listed.deaths.tobytes() == random_move.density(
        TINY, TINY_STARTS, 20, 1000, exact=True, mortality=TINY_CHANCES,
        deaths=True).deaths.tobytes()
    land = np.ma.MaskedArray(TINY, mask=np.pad(np.eye(3, dtype=bool), 1))
    result = random_move.density(land, [[0, 1]], 20, 1000, seed=3, mortality=TINY_CHANCES,
                                 final=True, deaths=True)
    for part in result:
        assert isinstance(part, random_move.SeededMaskedArray) and part.seed == 3
        np.testing.assert_array_equal(np.ma.getmaskarray(part), np.ma.getmaskarray(land))


@pytest.mark.filterwarnings("ignore::random_move.StartWarning")  # starts on NoData
def test_a_raster_takes_its_mortality_as_connectivity_does(tmp_path):
    pytest.importorskip("rioxarray")
    xarray = pytest.importorskip("xarray")
    values = np.linspace(0.5, 2, 24).reshape(4, 6)
    values[0, 3] = np.nan
    coords = {"y": 4650000 - 30 * (np.arange(4) + 0.5), "x": 500000 + 30 * (np.arange(6) + 0.5)}
    land = xarray.DataArray(values, coords=coords, dims=("y", "x"))
    land.rio.write_crs("EPSG:32633", inplace=True)
    own = np.tile([0.0, 0.02, 0.05, 0.0, 0.1, 0.01], (4, 1))
    layer = land.copy(data=own)
    starts = np.array([[500015.0 + 30 * (k % 6), 4649985.0 - 30 * (k % 3)] for k in range(24)])
    for exact in (True, False):
        seed = {} if exact else {"seed": 8}
        result = random_move.density(land, starts, 30, 1000, exact=exact, mortality=layer,
                                     final=True, deaths=True, **seed)
        for name in ("visits", "final", "deaths"):
            part = getattr(result, name)
            assert isinstance(part, xarray.DataArray) and part.name == name
            assert part.shape == (4, 6) and np.isnan(part.values[0, 3])
            assert part.attrs.get("seed") == seed.get("seed")
        same = random_move.density(land, starts, 30, 1000, exact=exact, mortality=own,
                                   final=True, deaths=True, **seed)
        for got, also in zip(result, same):
            np.testing.assert_array_equal(got.values, also.values)
        if not exact:
            walked = random_move.connectivity(land, starts, 30, 1000, mortality=layer, seed=8)
            np.testing.assert_array_equal(result.deaths.values, walked.deaths.values)
            np.testing.assert_array_equal(result.final.values, walked.final.values)
        assert np.nansum(result.deaths.values) > 0


@pytest.mark.parametrize("value, text", [
    (1.5, '"1.5" is not a chance: chances lie in [0, 1]'),
    (-0.25, '"-0.25" is not a chance: chances lie in [0, 1]'),
    (np.nan, '"nan" is not a chance: chances lie in [0, 1]'),
])
def test_a_bad_chance_is_refused_in_the_programs_words(tmp_path, example, value, text):
    fitness, starts, chances = example
    bad = chances.copy()
    bad[2, 3] = value
    with open(tmp_path / "m.txt", "w") as out:
        for row in bad.tolist():
            out.write(" ".join("nan" if v != v else repr(v) for v in row) + "\n")
    np.savetxt(tmp_path / "s.txt", starts[:4], fmt="%d")
    for exact in (True, False):
        args = [program("random_move_density"), "-num_of_point", "4", "-num_of_move", "5",
                "-shift_size", "1000", "-matrix", LANDSCAPE, "-original_coordinate", "s.txt",
                "-out", "v.npy", "-mortality", "m.txt", "-deaths", "d.npy"]
        args += ["-exact"] if exact else ["-seed", "1"]
        said = fatal_text(args, tmp_path)
        assert said == "m.txt line 3 field 4: " + text
        with pytest.raises(ValueError) as refused:
            random_move.density(fitness, starts[:4], 5, 1000, exact=exact, mortality=bad,
                                deaths=True, **({} if exact else {"seed": 1}))
        assert str(refused.value) == said.replace("m.txt", "mortality")


@pytest.mark.parametrize("change, error, text", [
    (dict(mortality=np.zeros((3, 3))), ValueError,
     "mortality has 3 rows and 3 columns, but the landscape has 5 and 5"),
    (dict(mortality="chances"), ValueError, "mortality must be a 2-D array of numbers, not "
                                            "'chances'"),
    (dict(deaths=1), TypeError, "deaths must be True or False, not 1"),
    (dict(seed=1), ValueError,
     "flag -seed does not go with -exact: the exact answer draws nothing to seed"),
])
def test_refusals_of_the_layer_and_the_switch(change, error, text):
    arguments = dict(fitness=TINY, starts=[[0, 0]], moves=5, shift_size=10, exact=True,
                     mortality=TINY_CHANCES, deaths=True)
    arguments.update(change)
    with pytest.raises(error) as raised:
        random_move.density(**arguments)
    assert str(raised.value) == text


def test_ctrl_c_stops_an_endless_propagation_with_deaths(example):
    fitness, _, chances = example
    progress, helper, reports, _ = interrupt_after_first_report()
    with pytest.raises(KeyboardInterrupt):
        random_move.density(fitness, [[0, 0]], ENDLESS, 1000, exact=True, mortality=chances,
                            deaths=True, threads=2, progress=progress)
    helper.join()
    while not reports.empty():
        assert reports.get() < 1   # the last report, every point done, never came
