// The grid `space`: cells row by row in one contiguous array, the zero frame
// included, with its width `colum`. Neighbours are found by flat index
// arithmetic alone; the zero frame keeps them inside the grid.
#ifndef RANDOM_MOVE_GRID_GRID_H_
#define RANDOM_MOVE_GRID_GRID_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "grid/dot.h"
#include "grid/grid_memory.h"

// The grid, on fresh pages or on memory taken from a grid_memory.
using space_t = std::vector<dot_t, grid_allocator<dot_t>>;

// The grid width, set once while the matrix is read and only read after.
extern int64_t colum;

// Directions 1 to 9, in the order of dot_t's probability fields.
enum direction : int {
  kTop = 1,
  kBottom = 2,
  kLeft = 3,
  kRight = 4,
  kStay = 5,
  kRightTop = 6,
  kLeftTop = 7,
  kRightBottom = 8,
  kLeftBottom = 9,
};

inline constexpr int kDirections = 9;

// The index offset of direction d (1 to 9) on a grid of width w.
inline int64_t direction_offset(int d, int64_t w) {
  switch (d) {
    case kTop: return -w;
    case kBottom: return w;
    case kLeft: return -1;
    case kRight: return 1;
    case kRightTop: return -w + 1;
    case kLeftTop: return -w - 1;
    case kRightBottom: return w + 1;
    case kLeftBottom: return w - 1;
    default: return 0;
  }
}

// The probability field of direction d (1 to 9): the fields follow
// `fitness` in direction order.
inline double direction_probability(const dot_t& cell, int d) {
  const double* fields = &cell.fitness;
  return fields[d];
}

// Interior coordinates count from the first cell inside the zero frame.
inline int64_t interior_row(int64_t index, int64_t w) { return index / w - 1; }
inline int64_t interior_column(int64_t index, int64_t w) { return index % w - 1; }

// (x + 1) * w + (y + 1); false when the computation overflows 64 bits, so
// that such a position lies nowhere.
inline bool cell_index(int64_t x, int64_t y, int64_t w, int64_t* index) {
  int64_t row = 0, offset = 0, column = 0;
  return !__builtin_add_overflow(x, 1, &row) && !__builtin_mul_overflow(row, w, &offset) &&
         !__builtin_add_overflow(y, 1, &column) && !__builtin_add_overflow(offset, column, index);
}

// Whether interior coordinates (x, y) lie on a grid of `rows` by `columns`
// cells, frame included: x from -1 to rows - 2, y from -1 to columns - 2.
inline bool on_grid(int64_t x, int64_t y, int64_t rows, int64_t columns) {
  return x >= -1 && y >= -1 && x <= rows - 2 && y <= columns - 2;
}

// "outside the grid, whose x runs from -1 to R and y from -1 to C": the
// words every message about a position off the grid ends in.
std::string outside_grid_text(int64_t rows, int64_t columns);

#endif  // RANDOM_MOVE_GRID_GRID_H_
