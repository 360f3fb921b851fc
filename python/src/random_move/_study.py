"""density and walk: the engine's two walks, with the arguments checked,
the starts that cannot move warned of, and the seed on the result; and
density's exact answer, final distribution, chance of death and deaths."""
from __future__ import annotations

from typing import Any, Callable, Optional, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _core
from ._arguments import optional_whole, seed_of, switch, whole
from ._landscape import landscape_of
from ._progress import Reporter, reporter
from ._layers import layer_of
from ._result import SeededArray, VisitsAndFinal, VisitsFinalAndDeaths

Progress = Union[None, bool, Reporter]
# A count: an int, or a float that is whole (1e5).
Count = Union[int, float]

_ARGUMENTS = """
    fitness: the landscape. A 2-D array of real numbers, rows x columns with
        the zero frame (see add_frame); a C-contiguous array of float32,
        float64, int8 to int64, uint8 to uint64 or bool is used in place,
        without a copy (each value read as its float64 conversion, so the
        result is that of the float64 copy), one of those types that is not
        C-contiguous is copied once in its own type, and others are
        converted once to float64. A NaN is
        refused: give NoData cells the fitness 0, or pass a masked array
        (numpy.ma) or a raster, whose NoData cells are never entered and
        are marked in the result. A raster is one band with its coordinates:
        an xarray.DataArray of y and x (rioxarray: a band dimension of one),
        an open rasterio dataset of one band, or rasterio.band(dataset, B);
        it is taken as random_move_gis import takes it, without the frame,
        which is added: NoData and NaN cells become fitness 0, a band stored
        scaled holds stored value x scale + offset, and a negative or
        infinite value is refused. It must not change during the call.
    starts: one start per point. Beside an array: an n x 2 array of whole
        numbers, interior (row x, column y), (0, 0) being the first cell
        inside the frame (read_starts and random_starts give one). Beside a
        raster: map points in its coordinate system, an n x 2 array of x
        and y, or a geopandas GeoDataFrame or GeoSeries of points, which is
        brought into the raster's system when it is in another (and refused
        when the raster has none); each is placed in the cell that holds it
        as random_move_gis import places it, and a point off the raster is
        refused in its words. Point k starts at starts[k]. Starts on cells
        of fitness 0 give one StartWarning.
    moves: moves per point (1e5 is taken); 0 or less: every point stays.
    shift_size: the length of each cell's table of equal slots (at least 1
        when moves is positive).
    seed: 0 to 2**64 - 1: the result depends on the inputs and the seed
        alone, whatever the number of threads. None: one from the operating
        system's cryptographic source. Either way the result's `seed`
        attribute holds it.
    threads: worker threads; None: one per CPU this process may use.
    progress: True: a tqdm bar (its notebook form in a notebook) where tqdm
        is installed, else the programs' progress line on standard error,
        for a walk that lasts over a second. A callable is called as
        progress(points_done, moves_done) on this thread at most ten times
        a second and once at the end; an exception it raises stops the walk
        and is raised from here. None: nothing.
    stop: None, or a callable stop() polled on this thread at least ten
        times a second while the points walk; an exception it raises stops
        the walk at once and is raised from here. A thread other than the
        main one, which sees no Ctrl-C, stops a walk so (QGIS's Cancel).
    values: what a raster's values are: "fitness", or "resistance", whose
        inverse is the fitness (an infinite resistance gives 0, one of 0 or
        less is refused), as random_move_gis import -values takes them.
"""

_BEHAVIOUR = """
The walk releases the GIL, so other Python threads run meanwhile; Ctrl-C
(KeyboardInterrupt) stops it within a tenth of a second. Errors have the
programs' texts: ValueError for a bad shift size, a start off the grid (or
a map point off the raster), a landscape without its zero frame or an array
of the wrong shape or kind; MemoryError for a study that does not fit;
ImportError for a raster whose modules are missing (rioxarray for a
DataArray; xarray and rioxarray for the visits of a rasterio dataset).
"""


def density(fitness: ArrayLike, starts: ArrayLike, moves: Count, shift_size: Count, *,
            seed: Optional[int] = None, threads: Optional[Count] = None,
            progress: Progress = None, stop: Optional[Callable[[], Any]] = None,
            values: str = "fitness", exact: bool = False, final: bool = False,
            mortality: Any = None, deaths: bool = False) -> Any:
    exact, final = switch(exact, "exact"), switch(final, "final")
    deaths = switch(deaths, "deaths")
    if exact and seed is not None:
        # random_move_density's option error for -seed with -exact.
        raise ValueError(_core.EXACT_SEED_REFUSAL)
    land = landscape_of(fitness, values)
    cells = land.cells(starts)
    moves, shift_size = whole(moves, "moves"), whole(shift_size, "shift_size")
    threads = optional_whole(threads, "threads")
    seed = None if exact else seed_of(seed)
    land.check_visits()
    chances = layer_of(land, mortality, "mortality")
    land.warn_stuck(cells, stacklevel=2)
    with reporter(progress, len(cells), moves) as report:
        made = _core.density(land.values, cells, moves, shift_size, seed=seed, threads=threads,
                             progress=report, stop=stop, exact=exact, final=final,
                             mortality=chances, deaths=deaths)
    if deaths:
        return VisitsFinalAndDeaths(
            land.visits(made[0], seed),
            None if made[1] is None else land.visits(made[1], seed, name="final"),
            land.visits(made[2], seed, name="deaths"))
    if final:
        return VisitsAndFinal(land.visits(made[0], seed),
                              land.visits(made[1], seed, name="final"))
    return land.visits(made, seed)


density.__doc__ = """Walks every point and counts the visits of every cell.

Returns an array of uint64 of the shape of `fitness` (a SeededArray: its
`seed` attribute is the call's seed): how often the points stood on each
cell, each point's start once and then the cell after every move, as
random_move_density counts them. The counts add up to points x
(moves + 1). For a masked array, a masked array with its mask; for a
raster, an xarray.DataArray "visits" of y and x on its grid, with its
coordinates, transform and coordinate system (rioxarray's rio.to_raster
writes it as a GeoTIFF): float64, NaN on NoData cells (even on one that a
point starts and so stays on), the seed in attrs["seed"]. With a seed the
result equals `random_move_density -seed SEED` for the same inputs (for a
raster, those of `random_move_gis import`), and counting walk()'s positions
and the starts with the same seed gives it exactly.

exact=True propagates the walk's distribution through its law instead of
sampling it: the result is float64, the expected visits of every cell (the
same counting), without noise and the same on any number of threads, as
`random_move_density -exact` writes them; its `seed` is None, and a seed is
refused, as -exact refuses -seed. Its cost is the cells the points can
reach times the moves, where sampling's is the points times the moves.

final=True returns a VisitsAndFinal, the named pair (visits, final): final
is the points on each cell after the last move, of the same kind as the
visits (uint64 counts with the same seed, float64 expectations with exact;
a masked array or a DataArray "final" as the visits are), adding up to the
points, as `random_move_density -final` writes it.

mortality= gives every cell a chance of death, as `random_move_density
-mortality` does: after each move onto a cell whose chance p is above 0 the
point dies with chance p (a draw from its own stream), takes no more moves
and adds no more visits; with exact=True that share of the mass leaves the
distribution. The final distribution is then the points alive, and with
deaths=True the result is a VisitsFinalAndDeaths, the named tuple (visits,
final, deaths): final as above (None unless final=True), deaths the points
that died on each cell (0 everywhere without mortality), of the visits'
kind (a DataArray "deaths" beside a raster), as `-deaths` writes them. The
visits, final and deaths with a seed are connectivity()'s without patches,
and the program's for the same inputs; with exact=True, `random_move_density
-exact -mortality -deaths -final`'s doubles.

Arguments:
""" + _ARGUMENTS + """    exact: True: the expected visits, float64, propagated instead of
        sampled; then no seed may be given.
    final: True: (visits, final), final being the points on each cell after
        the last move.
    mortality: None, or the chance in [0, 1] of dying on a move onto each
        cell: of fitness's shape, frame included, or beside a raster an array
        of its shape, which gets the frame, or a raster (a DataArray, a
        rasterio dataset or band) placed on its grid as random_move_gis
        import -mortality places one (as connectivity() takes it); masked
        cells are 0. A chance outside [0, 1] or NaN is refused in the words
        of random_move_density's mortality file ("mortality line 3 field 4:
        "1.5" is not a chance: chances lie in [0, 1]"), lines and fields
        counted from 1 over the framed grid.
    deaths: True: (visits, final, deaths), deaths being the points that died
        on each cell.
""" + _BEHAVIOUR


def walk(fitness: ArrayLike, starts: ArrayLike, moves: Count, shift_size: Count, *,
         seed: Optional[int] = None, threads: Optional[Count] = None,
         progress: Progress = None, stop: Optional[Callable[[], Any]] = None,
         values: str = "fitness") -> SeededArray:
    land = landscape_of(fitness, values)
    cells = land.cells(starts)
    moves, shift_size = whole(moves, "moves"), whole(shift_size, "shift_size")
    threads, seed = optional_whole(threads, "threads"), seed_of(seed)
    land.warn_stuck(cells, stacklevel=2)
    with reporter(progress, len(cells), moves) as report:
        positions = _core.walk(land.values, cells, moves, shift_size, seed=seed,
                               threads=threads, progress=report, stop=stop)
    return SeededArray(positions, seed)


walk.__doc__ = """Walks every point and returns every position.

Returns an int32 SeededArray of points x moves x 2 (its `seed` attribute is
the call's seed): point k's position (row x, column y, interior coordinates
as in the trajectory file pK.txt) after each move; the start is not
included. Beside a raster, (row, column) are its own rows and columns, from
its top left cell. The walks are those density() counts for the same seed. A study
whose positions (8 bytes a move) need more memory than the machine has is
refused with a MemoryError saying how much.

Arguments:
""" + _ARGUMENTS + _BEHAVIOUR
