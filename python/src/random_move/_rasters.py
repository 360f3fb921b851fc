"""Rasters with coordinates as landscapes: none yet."""
from __future__ import annotations

from typing import Any, Optional


def raster_landscape(fitness: Any) -> Optional[Any]:
    return None
