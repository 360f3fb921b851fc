// The grid as the picture shows it: small grids cell by cell, large ones in
// square blocks of cells, so that a grid of 10^8 cells costs one pass and
// the picture keeps to its size. Blocks of four pixels or more get a whole
// number of them, so that every cell is drawn the same size.
#ifndef RANDOM_MOVE_PLOT_BLOCKS_H_
#define RANDOM_MOVE_PLOT_BLOCKS_H_

#include <cstdint>
#include <span>
#include <vector>

#include "grid/dot.h"
#include "grid/grid_shape.h"
#include "trajectory/density.h"

struct block_grid {
  grid_shape grid;
  int64_t block = 1;     // cells per block along a side
  double cell_size = 1;  // pixels per block along a side
  int64_t rows = 0;      // of blocks
  int64_t columns = 0;

  double width() const { return double(columns) * cell_size; }
  double height() const { return double(rows) * cell_size; }
  int64_t count() const { return rows * columns; }
  // The block holding a cell of the grid.
  int64_t block_of(int64_t cell) const {
    return (cell / grid.columns / block) * columns + (cell % grid.columns) / block;
  }
};

// The largest scale at which the grid fits in room_x by room_y pixels
// (each at least 1), with blocks no smaller than a pixel.
block_grid fit_blocks(grid_shape grid, double room_x, double room_y);

// The landscape per block: the mean fitness of its non-zero cells, so that
// walls do not darken their sides, or closed where zero cells are more
// than half of the block.
struct block_fitness {
  std::vector<double> mean;
  std::vector<uint8_t> open;
  // The lowest and highest finite mean of an open block; lowest > highest
  // when there is none.
  double lowest = 0;
  double highest = 0;
};

block_fitness average_blocks(std::span<const dot_t> space, const block_grid& blocks);

// Visits per block, summed over its cells.
std::vector<uint64_t> sum_blocks(const visit_density& density, const block_grid& blocks);

#endif  // RANDOM_MOVE_PLOT_BLOCKS_H_
