// The process-wide grid width and the words for a position off the grid.
#include "grid/grid.h"

int64_t colum = 0;

std::string outside_grid_text(int64_t rows, int64_t columns) {
  if (rows <= 0 || columns <= 0) return "outside the grid, which has no cells";
  return "outside the grid, whose x runs from -1 to " + std::to_string(rows - 2) +
         " and y from -1 to " + std::to_string(columns - 2);
}
