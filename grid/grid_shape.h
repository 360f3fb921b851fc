// The extent of a grid without its cells: what a program that reads a
// finished run (the trajectory reader, the plot, the GIS bridge) needs to
// know of the landscape.
#ifndef RANDOM_MOVE_GRID_GRID_SHAPE_H_
#define RANDOM_MOVE_GRID_GRID_SHAPE_H_

#include <cstddef>
#include <cstdint>

// The rows and columns of a grid, zero frame included. Interior coordinates
// x from -1 to rows - 2 and y from -1 to columns - 2 lie on it.
struct grid_shape {
  int64_t rows = 0;
  int64_t columns = 0;
};

// The shape of `cells` cells laid out in rows of `width`, as the matrix
// readers give them: no row at all when the width is 0.
inline grid_shape shape_of_cells(std::size_t cells, int64_t width) {
  return {width == 0 ? 0 : static_cast<int64_t>(cells) / width, width};
}

#endif  // RANDOM_MOVE_GRID_GRID_SHAPE_H_
