"""A landscape given as a plain array (its NaN refused) or a masked array
(masked cells become fitness 0 and are masked in the result): the kind that
the other kind, a raster with coordinates (_rasters), builds on, and the
StartWarning that every kind gives. Each kind knows how starts are given
beside it, how to name a start that cannot move, and how to hand the visits
back; _landscape picks the kind of what the user passed."""
from __future__ import annotations

import warnings
from typing import Any, Optional

import numpy as np

from . import _core
from ._result import SeededArray, SeededMaskedArray


class StartWarning(UserWarning):
    """Starts on cells of fitness 0 (a NoData cell, the zero frame, or a
    start counted from 1 instead of 0): those points never move. Given once
    a call, with how many there are and the first of them."""


class Landscape:
    """A plain or masked array: the landscape with its zero frame, starts
    as interior (row, column)."""

    def __init__(self, values: np.ndarray, mask: Optional[np.ndarray] = None) -> None:
        # C-contiguous, frame included, in an element type the walk reads in
        # place (float32, float64, an integer type or bool), else float64.
        self.values = values
        self.mask = mask      # True on NoData cells, or None

    def cells(self, starts: Any) -> np.ndarray:
        """The starts as interior cells: int64, n x 2."""
        return _core.starts(starts)

    def weights(self, weights: Any) -> Any:
        """Weights of random_starts as the landscape's cells hold them."""
        return weights

    def start_places(self, cells: np.ndarray) -> np.ndarray:
        """Drawn start cells as starts are given beside this landscape."""
        return cells

    def stuck_text(self, cells: np.ndarray, first: int) -> str:
        rows, columns = self.values.shape
        return _core.stuck_cell_text(first, int(cells[first, 0]), int(cells[first, 1]), rows,
                                     columns)

    def warn_stuck(self, cells: np.ndarray, stacklevel: int) -> None:
        """One StartWarning for the starts that cannot move, if any."""
        count, first = _core.find_stuck(self.values, cells)
        if count:
            text = _core.stuck_starts_text(self.stuck_text(cells, first), count)
            warnings.warn(text, StartWarning, stacklevel=stacklevel + 1)

    def check_visits(self) -> None:
        """Raises before the walk what visits() would raise after it."""

    def visits(self, counts: np.ndarray, seed: Optional[int], name: str = "visits") -> Any:
        """A map of the landscape's cells (the visits, or the final
        distribution: `name`) as the caller gets it; seed None for an exact
        answer."""
        if self.mask is None:
            return SeededArray(counts, seed)
        return SeededMaskedArray(counts, self.mask, seed)

