"""connectivity: the walk with patches and mortality, as random_move_density
-patches -mortality walks it, with its deaths, survivors and links between
patches; the layers taken as arrays, masked arrays or rasters beside the
landscape they lie on."""
from __future__ import annotations

from typing import Any, Callable, NamedTuple, Optional

import numpy as np
from numpy.typing import ArrayLike

from . import _core
from ._arguments import optional_whole, seed_of, whole
from ._landscape import landscape_of
from ._layers import layer_of
from ._progress import reporter
from ._study import Count, Progress

# The connectivity table's columns, as random_move_density -connectivity
# writes them in its CSV.
LINKS_DTYPE = np.dtype([
    ("source", np.int64), ("destination", np.int64), ("started", np.uint64),
    ("reached", np.uint64), ("share", np.float64), ("share_low", np.float64),
    ("share_high", np.float64), ("arrival_mean", np.float64), ("arrival_median", np.int64),
    ("arrival_p10", np.int64), ("arrival_p90", np.int64)])


class Connectivity(NamedTuple):
    """What connectivity() gives: grids of the landscape's kind (arrays, masked
    arrays, or DataArrays on a raster's grid), the points alive after the
    last move, the table of links as a structured array, and the seed."""
    visits: Any
    deaths: Any
    final: Any
    links: np.ndarray
    alive: int
    seed: int


def _named(grid: Any, name: str) -> Any:
    """A raster's grid is a DataArray "visits"; the others get their name."""
    if hasattr(grid, "rename") and hasattr(grid, "dims"):
        return grid.rename(name)
    return grid


def connectivity(fitness: ArrayLike, starts: ArrayLike, moves: Count, shift_size: Count, *,
                 patches: Any = None, mortality: Any = None, seed: Optional[int] = None,
                 threads: Optional[Count] = None, progress: Progress = None,
                 stop: Optional[Callable[[], Any]] = None,
                 values: str = "fitness") -> Connectivity:
    land = landscape_of(fitness, values)
    cells = land.cells(starts)
    moves, shift_size = whole(moves, "moves"), whole(shift_size, "shift_size")
    threads, seed = optional_whole(threads, "threads"), seed_of(seed)
    land.check_visits()
    patch_layer, mortality_layer = layer_of(land, patches, "patches"), layer_of(land, mortality,
                                                                               "mortality")
    land.warn_stuck(cells, stacklevel=2)
    with reporter(progress, len(cells), moves) as report:
        made = _core.fates(land.values, cells, moves, shift_size, patches=patch_layer,
                           mortality=mortality_layer, seed=seed, threads=threads,
                           progress=report, stop=stop)
    columns = made["links"]
    links = np.zeros(len(columns["source"]), dtype=LINKS_DTYPE)
    for name in LINKS_DTYPE.names or ():
        links[name] = columns[name]
    return Connectivity(_named(land.visits(made["visits"], seed), "visits"),
                        _named(land.visits(made["deaths"], seed), "deaths"),
                        _named(land.visits(made["final"], seed), "final"), links,
                        int(made["alive"]), seed)


connectivity.__doc__ = """Walks every point over patches and a chance of death.

The walk of density(), as `random_move_density -patches -mortality` walks
it: after each move onto a cell whose chance of death p is above 0, the
point dies with chance p (a draw from its own stream), takes no more moves
and adds no more visits. Without mortality nobody dies, and the visits are
density()'s for the same seed. A point's source is the patch of its start
cell (0 outside every patch); it reaches patch j (not its source, not 0) on
the first move that ends on one of j's cells, dying on that move or not.

Returns a Connectivity, the named tuple (visits, deaths, final, links,
alive, seed): visits, deaths (the points that died on each cell) and final
(the points alive on each cell after the last move) as uint64 grids of the
landscape's kind (arrays; masked arrays for a masked landscape; for a
raster, DataArrays "visits", "deaths" and "final" on its grid, float64 with
NaN on NoData cells, as density() gives), alive (the points alive after the
last move), links (the connectivity table as a numpy structured array of
LINKS_DTYPE, one row a pair of a source and a destination that a point
reached, in order of source then destination: the columns of
random_move_density's CSV; pandas.DataFrame(result.links) is a data frame
of it) and the seed. With a seed, the outputs equal random_move_density's
-out, -deaths, -final and -connectivity for the same inputs.

Arguments (those of density(), values and stop included, and):
    patches: a patch id for every cell, whole numbers from 0 (no patch) to
        2147483647, 0 on the frame; of fitness's shape, or beside a raster an
        array of its shape, which gets the frame, or a raster (a DataArray,
        a rasterio dataset or band) placed on its grid as random_move_gis
        import -patches places one: cell by cell on the same grid, else the
        cell under each cell's centre, NoData and centres outside 0 (a
        UserWarning counts those outside); a raster in another coordinate
        system is refused. Masked cells are 0. None: every cell is patch 0,
        and the table has no rows.
    mortality: the chance in [0, 1] of dying on a move onto each cell, of
        the shape the patches take. None: no point dies.
Errors of the layers have random_move_density's words for its patch and
mortality files ("patches line 2 field 3: ..."), lines and fields counted
from 1 over the framed grid.
"""
