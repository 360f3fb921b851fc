"""The arrays the package returns: numpy arrays that carry the seed of the
call that made them, so that any run, seeded or not, can be repeated (an
exact answer, drawn from no seed, carries None); the pair of the visits
and the final distribution, and the three of them with the deaths."""
from __future__ import annotations

from typing import Any, NamedTuple, Optional

import numpy as np


class SeededArray(np.ndarray):  # type: ignore[type-arg]
    """A numpy array with the attribute `seed`: the seed of the call that
    made it (``density(..., seed=result.seed)`` repeats it). Views and
    results of arithmetic on it keep the seed; ``numpy.asarray(result)`` is
    the plain array."""

    seed: Optional[int]

    def __new__(cls, array: Any, seed: Optional[int]) -> "SeededArray":
        made = np.asarray(array).view(cls)
        made.seed = seed
        return made

    def __array_finalize__(self, obj: Any) -> None:
        self.seed = getattr(obj, "seed", None)

    def __reduce__(self) -> Any:
        rebuild, arguments, state = super().__reduce__()  # type: ignore[misc]
        return rebuild, arguments, (state, self.seed)

    def __setstate__(self, state: Any) -> None:
        array_state, self.seed = state
        super().__setstate__(array_state)


class VisitsAndFinal(NamedTuple):
    """What ``density(..., final=True)`` returns: the visits of every cell,
    and the points on each cell after the last move, each of the kind
    density returns (``visits, final = density(..., final=True)``)."""

    visits: Any
    final: Any


class VisitsFinalAndDeaths(NamedTuple):
    """What ``density(..., deaths=True)`` returns: VisitsAndFinal's two
    fields, in its order, and the deaths on every cell after them, each of
    the kind density returns (``visits, final, deaths = density(...,
    mortality=m, final=True, deaths=True)``). `final` is None unless
    final=True was given."""

    visits: Any
    final: Any
    deaths: Any


class SeededMaskedArray(np.ma.MaskedArray):  # type: ignore[type-arg]
    """A masked array with the attribute `seed`, for a masked landscape:
    the cells masked in the landscape are masked in the result."""

    seed: Optional[int]

    def __new__(cls, array: Any, mask: Any, seed: Optional[int]) -> "SeededMaskedArray":
        made = np.ma.MaskedArray(array, mask=mask).view(cls)
        made.seed = seed
        return made

    def __array_finalize__(self, obj: Any) -> None:
        super().__array_finalize__(obj)
        self.seed = getattr(obj, "seed", None)
