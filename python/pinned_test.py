"""A seed's results are pinned: walk() and density() give the committed
positions and visits of e2e/pinned/studies.txt on any number of threads, so
that a change of the random streams fails here until it is made on purpose
(e2e/pinned/update.sh, docs/CHANGES.md)."""
import os

import numpy as np
import pytest

import random_move
from conftest import SOURCE_DIR

PINNED = os.path.join(SOURCE_DIR, "e2e", "pinned")


def pinned_studies():
    with open(os.path.join(PINNED, "studies.txt")) as table:
        rows = [line.split() for line in table if line.strip() and not line.startswith("#")]
    return [(name, kind, int(points), int(moves), int(shift), int(seed))
            for name, kind, points, moves, shift, seed in rows]


STUDIES = pinned_studies()


def test_every_kind_is_pinned():
    assert {kind for _, kind, *_ in STUDIES} == {"visits", "walk"}
    assert {shift for *_, shift, _ in STUDIES} >= {7, 1000, 2**32 + 1}


@pytest.mark.parametrize("name, kind, points, moves, shift_size, seed", STUDIES,
                         ids=[study[0] for study in STUDIES])
@pytest.mark.parametrize("threads", [None, 1, 3])
# -shift_size 7 is pinned for its draw, and warned of for the directions its
# table drops: the warning is not what this test is about.
@pytest.mark.filterwarnings("ignore:.*lose a direction of positive chance:RuntimeWarning")
def test_a_seed_gives_the_committed_results(name, kind, points, moves, shift_size, seed,
                                            threads):
    fitness = random_move.read_matrix(os.path.join(PINNED, "landscape.txt"))
    starts = random_move.read_starts(os.path.join(PINNED, "starts.txt"))[:points]
    with open(os.path.join(PINNED, name + ".txt")) as committed:
        lines = committed.read().splitlines()
    if kind == "visits":
        expected = np.array([line.split() for line in lines], dtype=np.uint64)
        visits = random_move.density(fitness, starts, moves, shift_size, seed=seed,
                                     threads=threads)
        np.testing.assert_array_equal(visits, expected)
    else:
        assert kind == "walk"
        expected = np.array([[position.split(",") for position in line.split()]
                             for line in lines], dtype=np.int64)
        walks = random_move.walk(fitness, starts, moves, shift_size, seed=seed,
                                 threads=threads)
        assert walks.shape == (points, moves, 2)
        np.testing.assert_array_equal(walks, expected)
