"""random_starts: start cells drawn at random among those of positive
fitness, by the sampling library that rm_random_starts in R and
random_move_gis import -random_points use, so that one seed gives the same
starts in all three; start_cells: the cells given starts begin on."""
from __future__ import annotations

from typing import Any, Optional, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _core
from ._arguments import describe, seed_of, whole
from ._landscape import landscape_of
from ._result import SeededArray


def random_starts(fitness: ArrayLike, n: Union[int, float], *, seed: Optional[int] = None,
                  weights: Union[None, str, ArrayLike] = None,
                  values: str = "fitness") -> SeededArray:
    """Draws n start cells among the cells of positive fitness.

    Returns a SeededArray of n x 2, ready as the starts of density() and
    walk(): int64 interior (row x, column y) beside an array, float64 map
    (x, y) of the cell centres beside a raster. Its `seed` attribute is the call's
    seed. Each start is drawn independently, so a cell may be drawn more
    than once; cells of fitness 0 (NoData, the frame) and NaN never are.

    fitness: the landscape, as density() takes it (an array with its zero
        frame, a masked array, or a raster).
    n: the number of starts (1e3 is taken).
    seed: 0 to 2**64 - 1; the same landscape, n, weights and seed give the
        same starts here, in R's rm_random_starts and in
        `random_move_gis import -random_points N -seed S`. None: one from
        the operating system's cryptographic source.
    weights: None: uniformly among the cells of positive fitness.
        "fitness": in proportion to each cell's fitness. An array of the
        landscape's shape: in proportion to its value on each cell of
        positive fitness (finite, at least 0; a cell of weight 0 is never
        drawn); beside a raster, of the raster's shape, without the frame.
    values: what a raster's values are, "fitness" or "resistance", as
        density() takes them.

    Raises ValueError when there is nothing to draw from (no cell of
    positive fitness, or weights that add up to 0).
    """
    land = landscape_of(fitness, values)
    count, seed = whole(n, "n"), seed_of(seed)
    by: Any
    if isinstance(weights, str):
        if weights != "fitness":
            raise ValueError('weights must be None, "fitness" or an array of the landscape\'s '
                             f"shape, not {describe(weights)}")
        by = land.values
    else:
        by = None if weights is None else land.weights(weights)
    cells = _core.random_starts(land.values, count, seed, by)
    return SeededArray(land.start_places(cells), seed)


def start_cells(fitness: ArrayLike, starts: ArrayLike, *,
                values: str = "fitness") -> np.ndarray:
    """The cells the starts begin on, as density() and walk() place them.

    Returns int64 n x 2: beside a raster, the raster's (row, column) of the
    cell that holds each map point, as random_move_gis import writes them
    for -original_coordinate (walk()'s positions are in the same terms, so
    a track is the start cell and then walk()'s positions); beside an array,
    the interior (row x, column y) starts themselves. A point off the raster
    is refused in the import's words, as density() refuses it.

    fitness, starts, values: as density() takes them.
    """
    land = landscape_of(fitness, values)
    return np.asarray(land.cells(starts))
