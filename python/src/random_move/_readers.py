"""The programs' readers of fitness matrices, start positions, trajectory
files and visits files, and the zero frame for a raster's band."""
from __future__ import annotations

import os
from typing import Dict, Optional, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _core
from ._arguments import optional_whole, whole

Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def read_matrix(path: Path) -> np.ndarray:
    """Reads a fitness matrix file as the programs do.

    Returns a float64 array of rows x columns, the zero frame included: one
    row per line, fields separated by single spaces, every line as wide as
    the first. NaN in the file is kept (the programs read it so); density
    and walk refuse it.

    Raises ValueError with the programs' text for a field that does not
    parse or a line of another width, e.g. 'm.txt line 2 field 3: parsing
    "abc": invalid syntax'; OSError (FileNotFoundError, ...) for a file that
    cannot be opened or read, e.g. 'open m.txt: No such file or directory'.
    """
    return _core.read_matrix(path)


def read_starts(path: Path) -> np.ndarray:
    """Reads an original coordinates file as the programs do.

    Returns an int64 array of n x 2: one start position (row x, column y)
    per line, interior coordinates counted from the first cell inside the
    zero frame. Fields after the second are ignored.

    Raises ValueError with the programs' text for a line without two
    decimal integers, OSError for a file that cannot be opened or read.
    """
    return _core.read_starts(path)


def read_trajectories(folder: Path = ".", num_of_point: Optional[int] = None, *,
                      shape: Optional[Tuple[int, int]] = None) -> Dict[int, np.ndarray]:
    """Reads a run's trajectory files pK.txt from `folder`.

    Returns a dict from the point number K to an int32 array of moves x 2:
    the positions (row x, column y) after each move, in interior
    coordinates, as walk() returns them for one point. The start is not in
    the files.

    With num_of_point=n, exactly p0.txt to p(n-1).txt are read, and a
    missing one is a FileNotFoundError in random_move_plot's words, e.g.
    'open p2.txt: No such file or directory: a run of 3 points writes p0.txt
    to p2.txt'; without it, every pK.txt in the folder, with a
    RuntimeWarning naming those missing between p0.txt and the last. With
    shape=(rows, columns), the landscape's, frame included, a position off
    it is refused as random_move_plot refuses it. A line that is not "x,y"
    is a ValueError naming the file and line.
    """
    points = optional_whole(num_of_point, "num_of_point")
    if shape is not None:
        shape = (whole(shape[0], "shape[0]"), whole(shape[1], "shape[1]"))
    return _core.read_trajectories(folder, points, shape=shape)


def read_visits(path: Path) -> np.ndarray:
    """Reads a visits file of random_move_density (-out, -final) as
    random_move_gis export -visits does: text in the matrix format, or .npy
    by the name.

    Returns the counts of a sampling run as a uint64 array, or the
    expectations of an -exact run as float64, rows x columns, the zero
    frame included: what density() returned for the same study. A .npy
    says which by its type; a text file whose every field is a whole number
    reads as counts, any other as float64 (so an -exact text file of whole
    numbers only reads as the same values in uint64).

    Raises ValueError with the programs' text for a field that does not
    parse, a line of another width or a .npy of another type, e.g. 'v.npy:
    not a 2-D little-endian uint64 or float64 array in C order'; OSError
    for a file that cannot be opened or read, as read_matrix does.
    """
    return _core.read_visits(path)


def add_frame(interior: ArrayLike) -> np.ndarray:
    """Returns the landscape `interior` with a zero frame around it.

    `interior` is any 2-D array of real numbers, rows x columns, such as a
    band of a raster; the result is float64, (rows + 2) x (columns + 2),
    with the values in place and zeros all around. Interior coordinate
    (0, 0) is then the raster's first pixel. Values are kept as they are:
    density and walk refuse a NaN, so give NoData cells the fitness 0 first
    (or pass density a masked array or a raster, which does it).
    """
    return _core.add_frame(interior)
