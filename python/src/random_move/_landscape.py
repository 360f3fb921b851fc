"""A landscape as a call takes it, whatever the user passed: a plain array,
a masked array (_array_landscape) or a raster with coordinates (_rasters).
This module only picks the kind; each kind's module owns its own rules, and
neither of them imports this one."""
from __future__ import annotations

from typing import Any

import numpy as np

from . import _core
from ._arguments import resistance_of
from ._array_landscape import Landscape, StartWarning
from ._rasters import raster_landscape

__all__ = ["Landscape", "StartWarning", "landscape_of"]


def landscape_of(fitness: Any, values: Any = "fitness") -> Landscape:
    """The Landscape of whatever `fitness` is; a raster's `values` are
    "fitness" or "resistance"."""
    resistance = resistance_of(values)
    raster = raster_landscape(fitness, resistance)
    if raster is not None:
        return raster
    if resistance:
        raise ValueError('values="resistance" is for a raster (a DataArray or a rasterio '
                         "dataset or band); an array is the fitness itself: pass 1 / resistance")
    if isinstance(fitness, np.ma.MaskedArray):
        mask = np.ma.getmaskarray(fitness)
        if mask.ndim != 2 or fitness.dtype.kind not in "fiub":
            return Landscape(_core.landscape(fitness.data))  # refused for its shape or kind
        # One copy, in the array's own type, with the masked cells 0.
        data = np.array(fitness.data)
        data[mask] = 0
        return Landscape(_core.landscape(data), mask.copy())
    return Landscape(_core.landscape(fitness))
