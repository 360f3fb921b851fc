"""density(exact=True) and final=True: the walk's distribution propagated
instead of sampled, against a propagation written here in exact fractions
from the walk's slot counts, against random_move_density -exact, by its sums
and on any threads; the sampled final distribution by its law; and the
exact call's protocol with Python, as the sampling call's: the programs'
errors, Ctrl-C, progress, masked arrays."""
import os
import subprocess
from fractions import Fraction

import numpy as np
import pytest

import random_move
from conftest import SOURCE_DIR, program
from walks_test import ENDLESS, ODD_VALUES, interrupt_after_first_report, program_error

LANDSCAPE = os.path.join(SOURCE_DIR, "examples", "landscape.txt")
STARTS = os.path.join(SOURCE_DIR, "examples", "starts.txt")

# Direction d (1 to 9) as a step of (row, column): top, bottom, left, right,
# stay, rightTop, leftTop, rightBottom, leftBottom.
STEPS = [(-1, 0), (1, 0), (0, -1), (0, 1), (0, 0), (-1, 1), (-1, -1), (1, 1), (1, -1)]
# The order in which a cell's nine values are summed: itself, top, bottom,
# right, left, rightTop, leftTop, rightBottom, leftBottom.
SUM_ORDER = [4, 0, 1, 3, 2, 5, 6, 7, 8]
TWO_TO_63 = 2.0**63


def slot_counts(fitness, row, column, shift_size):
    """The slots of each direction in the cell's table of shift_size slots,
    as the walk builds it: the chances, each value over the nine summed in
    their fixed order; a count trunc(p * shift_size + 0.5), each operation
    rounded to double, none below 1 or past 2**63; running sums clipped to
    shift_size, the slots left over staying. A cell of fitness 0 stays."""
    counts = [0] * 9
    if fitness[row, column] == 0:
        counts[4] = shift_size
        return counts
    values = [float(fitness[row + dr, column + dc]) for dr, dc in STEPS]
    total = values[SUM_ORDER[0]]
    for d in SUM_ORDER[1:]:
        total = total + values[d]
    end = 0
    for d in range(9):
        with np.errstate(all="ignore"):
            rounded = float(np.float64(values[d]) / np.float64(total)) * float(shift_size) + 0.5
        count = int(rounded) if -TWO_TO_63 <= rounded < TWO_TO_63 else -1
        if count > 0:
            new_end = shift_size if count >= shift_size - end else end + count
            counts[d] = new_end - end
            end = new_end
    counts[4] += shift_size - end
    return counts


def propagated(fitness, starts, moves, shift_size):
    """The expected visits and the final distribution, in exact fractions,
    move by move from the start cells."""
    mass = {}
    for x, y in starts:
        cell = (int(x) + 1, int(y) + 1)
        mass[cell] = mass.get(cell, 0) + Fraction(1)
    visits = dict(mass)
    tables = {}
    for _ in range(max(moves, 0)):
        after = {}
        for (row, column), weight in mass.items():
            if (row, column) not in tables:
                tables[row, column] = slot_counts(fitness, row, column, shift_size)
            for count, (dr, dc) in zip(tables[row, column], STEPS):
                if count:
                    to = (row + dr, column + dc)
                    after[to] = after.get(to, 0) + weight * Fraction(count, shift_size)
        mass = after
        for cell, weight in mass.items():
            visits[cell] = visits.get(cell, 0) + weight
    return as_array(visits, fitness.shape), as_array(mass, fitness.shape)


def as_array(values, shape):
    array = np.zeros(shape)
    for cell, value in values.items():
        array[cell] = float(value)
    return array


# Within a few ulps: each value is a sum of positive terms, rounded once a
# term over at most a hundred moves.
def assert_close(actual, expected):
    np.testing.assert_array_equal(actual == 0, expected == 0)
    np.testing.assert_allclose(actual, expected, rtol=1e-12, atol=0)


ODD = np.array([[float(v) for v in line.split()] for line in ODD_VALUES.splitlines()])
RAMP = random_move.add_frame(np.arange(1, 7 * 6 + 1, dtype=float).reshape(7, 6) % 5)
# A one-way corridor: from the middle row the only way is right, as no
# other neighbour of a corridor cell has fitness.
CORRIDOR = random_move.add_frame(np.array([[0, 0, 0, 0, 0], [1, 2, 4, 8, 16], [0, 0, 0, 0, 0.0]]))


# Odd values and few slots freeze or bend the walk, and starts on zero
# cells never move: warned of, as the sampling call warns.
@pytest.mark.filterwarnings("ignore::RuntimeWarning", "ignore::random_move.StartWarning")
@pytest.mark.parametrize("fitness, starts, moves, shift_size", [
    (RAMP, [[0, 0], [3, 2], [3, 2], [6, 5]], 40, 1000),
    (RAMP, [[2, 2], [4, 4]], 25, 7),               # directions lost to 7 slots
    (RAMP, [[1, 1]], 12, 1),                       # one slot: every move fixed
    (RAMP, [[5, 1], [0, 5]], 30, 65536),           # past 16-bit table ends
    (RAMP, [[5, 1]], 10, 2**32 + 7),               # past 32-bit ones
    (ODD, [[0, 0], [1, 1], [2, 3], [3, 2]], 30, 100),
    (CORRIDOR, [[1, 0], [0, 1]], 9, 1000),         # a point on a zero cell stays
    (CORRIDOR, [[-1, -1], [1, 2]], 5, 100),        # and so does one on the frame
    (random_move.add_frame(np.ones((1, 1))), [[0, 0]], 20, 10),   # a single cell
    (RAMP, [[3, 3]], 0, 10),                       # no moves: the starts once
])
def test_exact_is_the_walks_law_propagated(fitness, starts, moves, shift_size):
    visits, final = random_move.density(fitness, starts, moves, shift_size, exact=True,
                                        final=True)
    expected_visits, expected_final = propagated(fitness, starts, moves, shift_size)
    assert visits.dtype == final.dtype == np.float64 and visits.shape == fitness.shape
    assert visits.seed is None and final.seed is None
    assert_close(visits, expected_visits)
    assert_close(final, expected_final)
    # Without final, the same visits, to the bit.
    alone = random_move.density(fitness, starts, moves, shift_size, exact=True)
    assert alone.tobytes() == visits.tobytes()


def test_a_corridor_gives_exact_values():
    """From the corridor's first cell each move goes right with the right
    neighbour's share of the three values it sees, the rest staying."""
    visits, final = random_move.density(CORRIDOR, [[1, 0]], 1, 1000, exact=True, final=True)
    # Cell (2, 1): itself 1, right 2: a third stays (333 slots), 667 go right.
    assert final[2, 1] == 0.333 and final[2, 2] == 0.667 and final.sum() == 1
    assert visits[2, 1] == 1.333 and visits[2, 2] == 0.667


def test_the_sums_are_the_points_and_the_visits_to_rounding():
    fitness, starts = random_move.read_matrix(LANDSCAPE), random_move.read_starts(STARTS)
    many = np.repeat(starts, 25, axis=0)
    for moves in (0, 1, 17, 1000):
        visits, final = random_move.density(fitness, many, moves, 1000, exact=True, final=True)
        assert visits.sum() == pytest.approx(len(many) * (moves + 1), rel=1e-12)
        assert final.sum() == pytest.approx(len(many), rel=1e-12)
        assert (visits >= 0).all() and (final >= 0).all()


def test_the_same_bytes_on_any_threads():
    fitness, starts = random_move.read_matrix(LANDSCAPE), random_move.read_starts(STARTS)
    runs = [random_move.density(fitness, starts, 700, 1000, exact=True, final=True, threads=t)
            for t in (1, 2, 15, None)]
    for visits, final in runs[1:]:
        assert visits.tobytes() == runs[0].visits.tobytes()
        assert final.tobytes() == runs[0].final.tobytes()


@pytest.mark.parametrize("dtype", [np.float32, np.int16, np.uint8])
def test_a_typed_landscape_gives_the_same_doubles(dtype):
    """A landscape of another element type, read in place, is the same law:
    the same bytes as its values in float64."""
    fitness = np.rint(RAMP * 3)
    starts = [[0, 0], [3, 2], [6, 5]]
    expected = random_move.density(fitness, starts, 60, 1000, exact=True, final=True)
    typed = random_move.density(fitness.astype(dtype), starts, 60, 1000, exact=True, final=True)
    assert typed.visits.tobytes() == expected.visits.tobytes()
    assert typed.final.tobytes() == expected.final.tobytes()


def program_exact(folder, matrix, starts, points, moves, shift_size, *extra):
    """random_move_density -exact's visits and final distribution as .npy
    files; skipped where the program has no -exact."""
    run = subprocess.run([program("random_move_density"), "-exact", "-num_of_point", str(points),
                          "-num_of_move", str(moves), "-shift_size", str(shift_size), "-matrix",
                          matrix, "-original_coordinate", starts, "-out", "v.npy", "-final",
                          "f.npy", *extra], cwd=folder, capture_output=True, text=True)
    if run.returncode == 2 and "not defined: -exact" in run.stderr:
        pytest.skip("random_move_density has no -exact in this build")
    assert run.returncode == 0, run.stderr
    return np.load(folder / "v.npy"), np.load(folder / "f.npy")


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@pytest.mark.parametrize("matrix_text, starts_text, moves, shift_size", [
    (None, None, 500, 1000),
    (ODD_VALUES, "0 0\n1 1\n2 3\n3 2\n", 60, 100),
])
def test_exact_is_the_programs_exact(tmp_path, write, matrix_text, starts_text, moves,
                                     shift_size):
    matrix = write("m.txt", matrix_text) if matrix_text else LANDSCAPE
    starts = write("s.txt", starts_text) if starts_text else STARTS
    cells = random_move.read_starts(starts)
    visits, final = random_move.density(random_move.read_matrix(matrix), cells, moves,
                                        shift_size, exact=True, final=True)
    expected_visits, expected_final = program_exact(tmp_path, matrix, starts, len(cells),
                                                    moves, shift_size)
    assert expected_visits.dtype == np.dtype("<f8")
    assert visits.tobytes() == expected_visits.tobytes()
    assert final.tobytes() == expected_final.tobytes()


def test_a_seed_is_refused_in_the_programs_words(tmp_path):
    with pytest.raises(ValueError) as error:
        random_move.density(RAMP, [[0, 0]], 5, 10, exact=True, seed=1)
    # Before anything is read: a landscape that would be refused is not
    # looked at.
    with pytest.raises(ValueError) as before_the_landscape:
        random_move.density(np.ones(3), [[0, 0]], 5, 10, exact=True, seed=0)
    assert str(before_the_landscape.value) == str(error.value)
    run = subprocess.run([program("random_move_density"), "-exact", "-seed", "1", "-out", "v.npy"],
                         cwd=tmp_path, capture_output=True, text=True)
    if "not defined: -exact" in run.stderr:
        assert str(error.value) == random_move._core.EXACT_SEED_REFUSAL
    else:
        assert str(error.value) == program_error(
            [program("random_move_density"), "-exact", "-seed", "1", "-out", "v.npy"], tmp_path)


FRAMED = random_move.add_frame(np.ones((3, 4)))


@pytest.mark.parametrize("change, error, text", [
    (dict(shift_size=0), ValueError,
     'invalid value "0" for flag -shift_size: must be at least 1 when -num_of_move is positive'),
    (dict(starts=[[0, 0], [4, 0]]), ValueError,
     "starts line 2: start position 4 0 lies outside the grid, whose x runs from -1 to 3 "
     "and y from -1 to 4"),
    (dict(fitness=np.ones((3, 3))), ValueError,
     'fitness line 1 field 1: "1" is on the border: the matrix needs a zero frame, a first '
     "and last line and a first and last field of 0"),
    (dict(threads=0), ValueError, "threads must be at least 1, not 0"),
    (dict(exact=1), TypeError, "exact must be True or False, not 1"),
    (dict(final="yes"), TypeError, "final must be True or False, not 'yes'"),
])
def test_refusals_are_the_sampling_calls(change, error, text):
    arguments = dict(fitness=FRAMED, starts=[[0, 0]], moves=5, shift_size=10, exact=True,
                     final=True)
    arguments.update(change)
    with pytest.raises(error) as raised:
        random_move.density(**arguments)
    assert str(raised.value) == text


def test_ctrl_c_stops_an_endless_propagation():
    fitness = random_move.read_matrix(LANDSCAPE)
    progress, helper, reports, _ = interrupt_after_first_report()
    with pytest.raises(KeyboardInterrupt):
        random_move.density(fitness, [[0, 0]], ENDLESS, 1000, exact=True, final=True, threads=2,
                            progress=progress)
    helper.join()
    while not reports.empty():
        assert reports.get() < 1   # the last report, every point done, never came


class Stop(Exception):
    pass


def test_progress_counts_points_times_moves_and_its_exception_stops_the_call():
    fitness, starts = random_move.read_matrix(LANDSCAPE), random_move.read_starts(STARTS)
    reports = []
    random_move.density(fitness, starts, 3000, 1000, exact=True,
                        progress=lambda points, moves: reports.append((points, moves)))
    assert reports and reports[-1] == (len(starts), len(starts) * 3000)
    assert all(a[1] <= b[1] for a, b in zip(reports, reports[1:]))

    def stop(points, moves_done):
        raise Stop(moves_done)

    with pytest.raises(Stop):
        random_move.density(fitness, starts, ENDLESS, 1000, exact=True, progress=stop)


def test_a_masked_landscape_masks_both_maps():
    values = np.ones((4, 5))
    values[1, 1:4] = 0
    mask = np.zeros_like(values, bool)
    mask[1, 1:4] = True
    land = np.ma.MaskedArray(random_move.add_frame(values), mask=np.pad(mask, 1))
    for exact in (True, False):
        visits, final = random_move.density(land, [[0, 0], [3, 4]], 50, 100, exact=exact,
                                            final=True, **({} if exact else {"seed": 5}))
        for result in (visits, final):
            assert isinstance(result, random_move.SeededMaskedArray)
            np.testing.assert_array_equal(np.ma.getmaskarray(result), np.pad(mask, 1))
            assert result.seed == (None if exact else 5)
        assert final.sum() == pytest.approx(2)


@pytest.mark.parametrize("seed, threads", [(3, None), (2**64 - 1, 1), (0x9E3779B97F4A7C15, 4)])
def test_the_sampled_final_is_where_the_walks_end(seed, threads):
    """With a seed, the final counts are the last positions of walk()'s walks
    with the same seed, and the visits those of density without final."""
    fitness, starts = random_move.read_matrix(LANDSCAPE), random_move.read_starts(STARTS)
    many = np.repeat(starts, 30, axis=0)
    visits, final = random_move.density(fitness, many, 400, 1000, seed=seed, threads=threads,
                                        final=True)
    assert visits.dtype == final.dtype == np.uint64
    assert visits.seed == final.seed == seed
    np.testing.assert_array_equal(visits, random_move.density(fitness, many, 400, 1000,
                                                              seed=seed))
    ends = random_move.walk(fitness, many, 400, 1000, seed=seed)[:, -1, :]
    expected = np.zeros(fitness.shape, np.uint64)
    np.add.at(expected, (ends[:, 0] + 1, ends[:, 1] + 1), 1)
    np.testing.assert_array_equal(final, expected)
    # No moves: every point ends where it starts.
    _, stays = random_move.density(fitness, many, 0, 1000, seed=seed, final=True)
    start_counts = np.zeros(fitness.shape, np.uint64)
    np.add.at(start_counts, (many[:, 0] + 1, many[:, 1] + 1), 1)
    np.testing.assert_array_equal(stays, start_counts)


def test_an_unseeded_final_carries_the_seed_that_repeats_it():
    fitness, starts = random_move.read_matrix(LANDSCAPE), random_move.read_starts(STARTS)
    first = random_move.density(fitness, starts, 300, 1000, final=True)
    assert first.visits.seed == first.final.seed
    again = random_move.density(fitness, starts, 300, 1000, seed=first.final.seed, final=True)
    np.testing.assert_array_equal(again.final, first.final)
    np.testing.assert_array_equal(again.visits, first.visits)


def test_sampling_approaches_the_exact_answer():
    """Over many points the sampled final distribution lies within a bound
    of the exact one that holds for independent points: each cell's count is
    binomial, so it is within 6 standard deviations (and one point) of its
    expectation; the visits, correlated along each walk, within 6 times the
    bound of a point that stays wherever it is seen."""
    fitness = random_move.read_matrix(LANDSCAPE)
    points, moves = 20000, 60
    starts = np.tile([[4, 8]], (points, 1))
    exact_visits, exact_final = random_move.density(fitness, starts, moves, 1000, exact=True,
                                                    final=True)
    visits, final = random_move.density(fitness, starts, moves, 1000, seed=11, final=True)
    chance = exact_final / points
    spread = np.sqrt(points * chance * (1 - chance))
    assert (np.abs(final - exact_final) <= 6 * spread + 1).all()
    # A point's visits of a cell lie in 0 .. moves + 1, so their variance is
    # at most (moves + 1) times their mean.
    visit_spread = np.sqrt((moves + 1) * exact_visits)
    assert (np.abs(visits - exact_visits) <= 6 * visit_spread + 1).all()
