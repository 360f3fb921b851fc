"""random_starts: none yet."""
from __future__ import annotations

from typing import Any


def random_starts(fitness: Any, n: int, *, seed: Any = None, weights: Any = None) -> Any:
    raise NotImplementedError
