"""What the package makes of what users pass: NaN refused by its first
cell, masked cells never entered and masked in the result, starts that
cannot move warned of once a call, whole numbers given as floats, the seed
on every result, and signatures that editors and help() show."""
import inspect
import pickle
import pydoc
import warnings

import numpy as np
import pytest

import random_move

# 4 x 5 interior cells, all of fitness 1, in their frame.
LAND = random_move.add_frame(np.ones((4, 5)))
STARTS = np.array([[0, 0], [3, 4], [1, 2]])
STUDIES = [random_move.density, random_move.walk]


@pytest.mark.parametrize("function", STUDIES)
@pytest.mark.parametrize("cell, convert", [
    ((2, 3), lambda f: f),
    ((1, 1), lambda f: f.tolist()),
    ((4, 5), lambda f: np.asfortranarray(f).astype(np.float32)),
])
def test_nan_is_refused_by_its_first_cell(function, cell, convert):
    fitness = LAND.copy()
    fitness[cell] = np.nan
    fitness[cell[0], cell[1] - 1] = np.nan if cell[1] > 1 else fitness[cell[0], cell[1] - 1]
    first = (cell[0], cell[1] - 1) if cell[1] > 1 else cell
    with pytest.raises(ValueError) as error:
        function(convert(fitness), STARTS, 10, 10, seed=1)
    assert str(error.value) == (
        f"fitness[{first[0]}, {first[1]}] is NaN: give NoData cells the fitness 0, or pass a "
        "raster, whose NoData cells are never entered")


def test_masked_cells_are_never_entered_and_masked_in_the_visits():
    fitness = np.ma.masked_invalid(LAND.copy())
    fitness[1:4, 4] = np.ma.masked        # a wall of NoData, NaN under one of its cells
    fitness.data[2, 4] = np.nan
    visits = random_move.density(fitness, STARTS, 3000, 100, seed=5)
    assert isinstance(visits, np.ma.MaskedArray) and visits.seed == 5
    np.testing.assert_array_equal(np.ma.getmaskarray(visits), np.ma.getmaskarray(fitness))
    filled = LAND.copy()
    filled[1:4, 4] = 0
    plain = random_move.density(filled, STARTS, 3000, 100, seed=5)
    np.testing.assert_array_equal(visits.data, plain)
    assert not plain[1:4, 4].any() and visits.sum() == 3 * 3001
    assert not np.ma.is_masked(fitness[0, 0])  # the caller's array is left alone
    np.testing.assert_array_equal(
        random_move.walk(fitness, STARTS, 50, 100, seed=5),
        random_move.walk(filled, STARTS, 50, 100, seed=5))


@pytest.mark.parametrize("function", STUDIES)
@pytest.mark.parametrize("starts, text", [
    ([[0, 0], [1, 1]], None),
    ([[0, 0], [0, 5], [1, 1]],
     "point 1 starts on row 0 column 5, on the zero frame: it will never move"),
    ([[1, 1], [4, 0], [-1, 3], [0, 0]],
     "point 1 starts on row 4 column 0, on the zero frame: it will never move, nor will 1 "
     "other start on a cell of fitness 0"),
    ([[1, 1], [2, 2], [0, 0], [2, 2], [2, 2]],
     "point 1 starts on row 2 column 2, whose fitness is 0: it will never move, nor will 2 "
     "other starts on cells of fitness 0"),
])
def test_starts_that_cannot_move_give_one_warning_a_call(function, starts, text):
    fitness = LAND.copy()
    fitness[3, 3] = 0
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        # Slots fine enough that only the starts are warned of.
        result = function(fitness, starts, 20, 1000, seed=3)
    assert [str(w.message) for w in caught] == ([text] if text else [])
    if text:
        assert caught[0].category is random_move.StartWarning
        assert caught[0].filename == __file__   # the caller's line
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        np.testing.assert_array_equal(result, function(fitness, starts, 20, 1000, seed=3))


@pytest.mark.parametrize("function", STUDIES)
def test_every_result_carries_its_seed(function):
    seeded = function(LAND, STARTS, 30, 10, seed=2**64 - 1)
    assert isinstance(seeded, random_move.SeededArray) and seeded.seed == 2**64 - 1
    unseeded = function(LAND, STARTS, 30, 10)
    assert isinstance(unseeded.seed, int) and 0 <= unseeded.seed < 2**64
    np.testing.assert_array_equal(function(LAND, STARTS, 30, 10, seed=unseeded.seed), unseeded)
    assert unseeded[1:].seed == unseeded.seed             # views keep it
    again = pickle.loads(pickle.dumps(unseeded))
    assert again.seed == unseeded.seed and np.array_equal(again, unseeded)
    assert type(np.asarray(unseeded)) is np.ndarray


@pytest.mark.parametrize("function", STUDIES)
def test_whole_numbers_given_as_floats_are_taken(function):
    expected = function(LAND, STARTS, 100, 10, seed=7, threads=2)
    got = function(LAND, STARTS, 1e2, np.float32(10), seed=7.0, threads=2.0)
    np.testing.assert_array_equal(got, expected)
    assert got.seed == 7 and type(got.seed) is int


@pytest.mark.parametrize("function", STUDIES)
@pytest.mark.parametrize("change, error, text", [
    (dict(moves=1.5), ValueError, "moves must be a whole number, not 1.5"),
    (dict(moves=float("nan")), ValueError, "moves must be a whole number, not nan"),
    (dict(moves="100"), TypeError, "moves must be a whole number, not '100'"),
    (dict(moves=True), TypeError, "moves must be a whole number, not True"),
    (dict(moves=np.arange(10**6)), TypeError,
     "moves must be a whole number, not a numpy.ndarray of shape (1000000,)"),
    (dict(moves=1e17), ValueError, "moves is 1e+17, beyond 2**53, where a float no longer holds "
     "every whole number: give it as an int"),
    (dict(moves=2**63), ValueError,
     "moves must be a whole number from -2**63 to 2**63 - 1, not 9223372036854775808"),
    (dict(shift_size=[1, 2]), TypeError, "shift_size must be a whole number, not [1, 2]"),
    (dict(threads=0.5), ValueError, "threads must be a whole number, not 0.5"),
    (dict(seed=np.ones(3)), ValueError,
     "seed must be an integer from 0 to 2**64 - 1, not a numpy.ndarray of shape (3,)"),
    (dict(progress=3), TypeError, "progress must be None, True or a callable "
     "progress(points_done, moves_done), not 3"),
])
def test_arguments_are_refused_in_a_short_message_naming_them(function, change, error, text):
    arguments = dict(fitness=LAND, starts=STARTS, moves=5, shift_size=10, seed=1)
    arguments.update(change)
    with pytest.raises(error) as raised:
        function(**arguments)
    assert str(raised.value) == text


PUBLIC = [random_move.density, random_move.walk, random_move.read_matrix,
          random_move.read_starts, random_move.read_trajectories, random_move.add_frame,
          random_move.random_starts]


@pytest.mark.parametrize("function", PUBLIC, ids=lambda f: f.__name__)
def test_every_function_has_its_signature_and_help(function):
    signature = inspect.signature(function)
    assert signature.return_annotation is not inspect.Signature.empty
    for parameter in signature.parameters.values():
        assert parameter.annotation is not inspect.Parameter.empty, parameter
    text = pydoc.render_doc(function, renderer=pydoc.plaintext)
    assert f"{function.__name__}{signature}".split("->")[0].strip() in text.replace("\n", "")
    assert "PyCapsule" not in text and len(function.__doc__) > 200


def test_the_package_ships_its_type_information():
    import importlib.resources
    assert importlib.resources.files("random_move").joinpath("py.typed").is_file()
    assert sorted(random_move.__all__) == random_move.__all__
    for name in random_move.__all__:
        assert getattr(random_move, name).__module__.startswith("random_move")
