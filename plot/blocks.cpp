// Blocks are summed row by row of the grid, so each cell is read once, in
// the order it lies in memory.
#include "plot/blocks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rounds up, for a of 0 or more and b above 0: 10 by 4 gives 13 / 4 = 3.
int64_t divide_up(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Calls add(block, first, last) for every run [first, last) of cells of a
// grid row that falls in one block.
template <class Add>
void for_block_runs(const block_grid& blocks, Add add) {
  const int64_t columns = blocks.grid.columns, block = blocks.block;
  for (int64_t row = 0; row < blocks.grid.rows; ++row) {
    // The first block of this row's line of blocks: with blocks of 3 cells and 4 blocks across,
    // row 7 starts at 7 / 3 * 4 = 8.
    int64_t target = row / block * blocks.columns;
    for (int64_t first = 0; first < columns; first += block, ++target) {
      // The last run stops at the row's end, or it would take cells of the next row: 10 columns in
      // blocks of 4 give runs of 4, 4 and 2.
      add(target, row * columns + first, row * columns + std::min(columns, first + block));
    }
  }
}

}  // namespace

block_grid fit_blocks(grid_shape grid, double room_x, double room_y) {
  block_grid blocks;
  blocks.grid = grid;
  room_x = std::max(room_x, 1.0);
  room_y = std::max(room_y, 1.0);
  const int64_t rows = std::max<int64_t>(grid.rows, 1);
  const int64_t columns = std::max<int64_t>(grid.columns, 1);
  const auto fits = [&](double cells, double room) { return cells <= std::floor(room); };
  if (!fits(double(columns), room_x) || !fits(double(rows), room_y)) {
    // The larger of the two needs, so that both sides fit: 1000 columns and 500 rows in 300 by 300
    // pixels need 4 and 2, so blocks of 4 make 250 by 125.
    blocks.block = std::max(divide_up(columns, int64_t(room_x)), divide_up(rows, int64_t(room_y)));
  }
  blocks.rows = divide_up(rows, blocks.block);
  blocks.columns = divide_up(columns, blocks.block);
  blocks.cell_size = std::min(room_x / double(blocks.columns), room_y / double(blocks.rows));
  // Rounding down keeps the picture within its room; below 4 pixels it would shrink it too much,
  // 1.9 to 1.
  if (blocks.cell_size >= 4) blocks.cell_size = std::floor(blocks.cell_size);
  return blocks;
}

block_fitness average_blocks(std::span<const dot_t> space, const block_grid& blocks) {
  std::vector<double> sum(std::size_t(blocks.count()));
  std::vector<int64_t> nonzero(sum.size()), cells(sum.size());
  for_block_runs(blocks, [&](int64_t target, int64_t first, int64_t last) {
    const auto b = std::size_t(target);
    for (int64_t i = first; i < last; ++i) {
      const double fitness = space[std::size_t(i)].fitness;
      if (fitness != 0) {
        sum[b] += fitness;
        ++nonzero[b];
      }
    }
    // Counted, not taken as block * block, since blocks at the right and bottom edges may hold
    // fewer cells.
    cells[b] += last - first;
  });

  block_fitness result;
  result.mean.resize(sum.size());
  result.open.resize(sum.size());
  result.lowest = std::numeric_limits<double>::infinity();
  result.highest = -result.lowest;
  for (std::size_t b = 0; b < sum.size(); ++b) {
    // Of 4 cells, 2 zeros leave the block open and 3 close it. An empty grid still has one block,
    // without cells; nonzero > 0 keeps it closed and the mean from 0 / 0.
    result.open[b] = nonzero[b] > 0 && 2 * (cells[b] - nonzero[b]) <= cells[b];
    if (!result.open[b]) continue;
    result.mean[b] = sum[b] / double(nonzero[b]);
    if (std::isfinite(result.mean[b])) {
      result.lowest = std::min(result.lowest, result.mean[b]);
      result.highest = std::max(result.highest, result.mean[b]);
    }
  }
  return result;
}

std::vector<uint64_t> sum_blocks(const visit_density& density, const block_grid& blocks) {
  std::vector<uint64_t> visits(std::size_t(blocks.count()));
  const uint64_t* count = density.counts.data();
  for_block_runs(blocks, [&](int64_t target, int64_t first, int64_t last) {
    uint64_t total = 0;
    for (int64_t i = first; i < last; ++i) total += count[i];
    // Added, not assigned: a block gets one run from each grid row it spans.
    visits[std::size_t(target)] += total;
  });
  return visits;
}
