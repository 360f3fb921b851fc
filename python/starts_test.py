"""random_starts: the documented stream and law, the same starts as
random_move_gis import -random_points for a seed, and its refusals."""
import os
import subprocess

import numpy as np
import pytest

import random_move
from conftest import SOURCE_DIR, program

MASK = 2**64 - 1
LANDSCAPE = os.path.join(SOURCE_DIR, "examples", "landscape.txt")


def splitmix_output(seed, j):
    z = (seed + j * 0x9E3779B97F4A7C15) & MASK
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


class Xoshiro:
    """xoshiro256** seeded as the starts' stream: SplitMix64 outputs 0, -1,
    -2 and -3 of the seed."""

    def __init__(self, seed):
        self.s = [splitmix_output(seed, j & MASK) for j in (-3, -2, -1, 0)]

    def next(self):
        s = self.s
        rotl = lambda x, k: ((x << k) | (x >> (64 - k))) & MASK
        result = (rotl((s[1] * 5) & MASK, 7) * 9) & MASK
        t = (s[1] << 17) & MASK
        s[2] ^= s[0]
        s[3] ^= s[1]
        s[1] ^= s[2]
        s[0] ^= s[3]
        s[2] ^= t
        s[3] = rotl(s[3], 45)
        return result


def reference(fitness, n, seed, weights=None):
    """The documented draw, in plain Python."""
    candidates = [i for i, v in enumerate(fitness.ravel()) if v > 0]
    g = Xoshiro(seed)
    columns = fitness.shape[1]
    drawn = []
    if weights is None:
        m = len(candidates)
        threshold = (2**64 - m) % m
        for _ in range(n):
            product = g.next() * m
            while product & MASK < threshold:
                product = g.next() * m
            drawn.append(candidates[product >> 64])
    else:
        running = np.cumsum([weights.ravel()[i] for i in candidates])  # in order, one by one
        total = running[-1]
        for _ in range(n):
            u = total
            while not u < total:
                u = float(g.next() >> 11) * 2.0**-53 * total
            drawn.append(candidates[int(np.searchsorted(running, u, side="right"))])
    return np.array([[c // columns - 1, c % columns - 1] for c in drawn]).reshape(-1, 2)


@pytest.fixture(scope="module")
def land():
    return random_move.read_matrix(LANDSCAPE)


@pytest.mark.parametrize("seed", [0, 42, 2**64 - 1, 0x9E3779B97F4A7C15])
@pytest.mark.parametrize("weights", [None, "fitness", "array"])
def test_the_draws_are_the_documented_stream(land, seed, weights):
    by = {"fitness": land, "array": (land * 7) % 3}.get(weights) if weights else None
    got = random_move.random_starts(land, 300, seed=seed,
                                    weights=by if weights == "array" else weights)
    assert got.dtype == np.int64 and got.shape == (300, 2) and got.seed == seed
    np.testing.assert_array_equal(got, reference(land, 300, seed, by))


def test_the_same_seed_gives_the_starts_of_random_move_gis(tmp_path, land):
    gis = program("random_move_gis")
    subprocess.run([gis, "import", "-raster", os.path.join(SOURCE_DIR, "examples", "landscape.tif"),
                    "-matrix", "m.txt", "-random_points", "500", "-seed", "1234567",
                    "-original_coordinate", "s.txt"], cwd=tmp_path, check=True,
                   capture_output=True)
    from_program = random_move.read_starts(str(tmp_path / "s.txt"))
    np.testing.assert_array_equal(random_move.read_matrix(str(tmp_path / "m.txt")), land)
    np.testing.assert_array_equal(random_move.random_starts(land, 500, seed=1234567),
                                  from_program)


def test_the_law_only_positive_cells_each_equally_often_or_by_weight(land):
    draws = 60000
    for weights, chances in [(None, (land > 0) / (land > 0).sum()),
                             ("fitness", land / land.sum())]:
        got = random_move.random_starts(land, draws, seed=99, weights=weights)
        counts = np.zeros(land.shape)
        np.add.at(counts, (got[:, 0] + 1, got[:, 1] + 1), 1)
        assert not counts[land == 0].any()
        expected = draws * chances
        bound = 6 * np.sqrt(expected * (1 - chances)) + 1e-9
        assert (np.abs(counts - expected) <= bound).all()
    # Unseeded calls differ, and their seed repeats them.
    first = random_move.random_starts(land, 50)
    np.testing.assert_array_equal(random_move.random_starts(land, 50, seed=first.seed), first)
    assert not np.array_equal(random_move.random_starts(land, 50), first)


def test_starts_of_a_masked_landscape_avoid_its_masked_cells(land):
    masked = np.ma.masked_array(land, mask=np.zeros(land.shape, bool))
    masked[1:5, 1:5] = np.ma.masked
    got = random_move.random_starts(masked, 2000, seed=3)
    assert not ((got[:, 0] < 4) & (got[:, 1] < 4)).any()


@pytest.mark.parametrize("arguments, error, text", [
    (dict(n=-1), ValueError, "n must be at least 0, not -1"),
    (dict(n=2.5), ValueError, "n must be a whole number, not 2.5"),
    (dict(weights="area"), ValueError,
     "weights must be None, \"fitness\" or an array of the landscape's shape, not 'area'"),
    (dict(weights=np.ones((3, 3))), ValueError,
     "weights must have the shape of fitness, 14 x 20, not 3 x 3"),
    (dict(weights=np.full((14, 20), -1.0)), ValueError,
     "the weight of row 0 column 0 is -1: a weight must be finite and at least 0"),
    (dict(fitness=np.zeros((4, 4))), ValueError,
     "the landscape has no cell of positive fitness to draw starts from"),
    (dict(seed=-1), ValueError, 'invalid value "-1" for flag -seed: value out of range'),
])
def test_refusals(land, arguments, error, text):
    call = dict(fitness=land, n=5, seed=1)
    call.update(arguments)
    with pytest.raises(error) as raised:
        random_move.random_starts(call.pop("fitness"), call.pop("n"), **call)
    assert str(raised.value) == text
    assert random_move.random_starts(land, 0, seed=1).shape == (0, 2)
