"""Moving points on a fitness landscape, for numpy arrays and rasters.

A landscape is a 2-D array of fitness values with a zero frame one cell wide
around it, as the fitness matrix files hold it (or a raster with
coordinates, framed here). Each move, a point stays or steps to one of its
8 neighbours with chances proportional to their fitness, resolved into a
table of shift_size equal slots. Positions are interior coordinates
(row x, column y), (0, 0) being the first cell inside the frame.

  read_matrix(path)            a fitness matrix file as a float64 array
  read_starts(path)            an original coordinates file as int64 n x 2
  add_frame(interior)          a raster band with the zero frame around it
  random_starts(fitness, n)    n start cells drawn among those of positive
                               fitness, repeatable by seed
  start_cells(fitness, starts) the cells given starts begin on (beside a
                               raster, the cells that hold its map points)
  density(fitness, starts, moves, shift_size)
                               the visits of every cell, as
                               random_move_density counts them (exact=True:
                               their expectations; final=True: the points
                               after the last move too; mortality=, with
                               deaths=True: a chance of death on every
                               cell and the deaths)
  walk(fitness, starts, moves, shift_size)
                               every point's positions after each move
  connectivity(fitness, starts, moves, shift_size, patches=, mortality=)
                               the walk with patches and a chance of death:
                               visits, deaths, survivors and the table of
                               links between patches
  read_trajectories(folder)    a run's p0.txt, p1.txt, ... as arrays
  read_visits(path)            a random_move_density -out or -final file:
                               uint64 counts, or float64 from -exact

Results carry the seed of their call (`result.seed`; None for an exact
answer, which draws nothing). Errors are
ValueError, TypeError, OSError and MemoryError with the programs' texts;
starts that cannot move give a StartWarning.
"""
from __future__ import annotations

from ._connectivity import LINKS_DTYPE, Connectivity, connectivity
from ._array_landscape import StartWarning
from ._readers import add_frame, read_matrix, read_starts, read_trajectories, read_visits
from ._result import SeededArray, SeededMaskedArray, VisitsAndFinal, VisitsFinalAndDeaths
from ._starts import random_starts, start_cells
from ._study import density, walk

__version__ = "0.1.0"

__all__ = [
    "Connectivity", "SeededArray", "SeededMaskedArray", "StartWarning", "VisitsAndFinal",
    "VisitsFinalAndDeaths",
    "add_frame", "connectivity", "density", "random_starts", "read_matrix", "read_starts",
    "read_trajectories", "read_visits", "start_cells", "walk",
]
