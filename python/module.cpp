// The Python module random_move: the simulator's readers and engine for
// numpy arrays. Every function is a thin door onto the libraries the
// programs use, so results and error texts are the programs'.
#include <pybind11/pybind11.h>

#include "python/module_parts.h"

namespace py = pybind11;

PYBIND11_MODULE(random_move, m) {
  m.doc() = R"(Moving points on a fitness landscape, for numpy arrays.

A landscape is a 2-D array of fitness values with a zero frame one cell wide
around it, as the fitness matrix files hold it. Each move, a point stays or
steps to one of its 8 neighbours with chances proportional to their fitness,
resolved into a table of shift_size equal slots. Positions are interior
coordinates (row x, column y), (0, 0) being the first cell inside the frame.

  read_matrix(path)            a fitness matrix file as a float64 array
  read_starts(path)            an original coordinates file as int64 n x 2
  add_frame(interior)          a raster band with the zero frame around it
  density(fitness, starts, moves, shift_size)
                               the visits of every cell, as
                               random_move_density counts them
  walk(fitness, starts, moves, shift_size)
                               every point's positions after each move
  read_trajectories(folder)    a run's p0.txt, p1.txt, ... as arrays

Errors are ValueError, OSError and MemoryError with the programs' texts.)";
  // Each docstring begins with the signature a Python user writes, without
  // pybind11's C++ types.
  py::options options;
  options.disable_function_signatures();
  add_readers(m);
  add_landscape(m);
  add_walks(m);
}
