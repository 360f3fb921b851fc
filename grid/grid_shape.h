// The extent of a grid without its cells: what a program that reads a
// finished run (the trajectory reader, the plot, the GIS bridge) needs to
// know of the landscape.
#ifndef RANDOM_MOVE_GRID_GRID_SHAPE_H_
#define RANDOM_MOVE_GRID_GRID_SHAPE_H_

#include <cstdint>

// The rows and columns of a grid, zero frame included. Interior coordinates
// x from -1 to rows - 2 and y from -1 to columns - 2 lie on it.
struct grid_shape {
  int64_t rows = 0;
  int64_t columns = 0;
};

#endif  // RANDOM_MOVE_GRID_GRID_SHAPE_H_
