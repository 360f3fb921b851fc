// Visit density: how often the moving points stood on each cell, over all
// trajectories, zero frame included. The visit files library
// (visits/visits_file.h) writes it, so that it reads back as a landscape.
#ifndef RANDOM_MOVE_TRAJECTORY_DENSITY_H_
#define RANDOM_MOVE_TRAJECTORY_DENSITY_H_

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "grid/grid_shape.h"
#include "platform/fresh_pages.h"

struct visit_density {
  grid_shape shape;
  // One count per cell, row by row, as the grid holds its cells.
  std::vector<uint64_t, fresh_page_allocator<uint64_t>> counts;

  explicit visit_density(grid_shape grid)
      : shape(grid), counts(std::size_t(grid.rows * grid.columns)) {}

  // Indices come from trajectory_reader, so they lie on the grid.
  void add(std::span<const int64_t> cells) {
    uint64_t* count = counts.data();
    for (const int64_t cell : cells) ++count[cell];
  }

  // The same from several threads at once. A run of one cell, as a point
  // that stays makes, takes one atomic addition.
  void add_concurrently(std::span<const int64_t> cells) {
    uint64_t* count = counts.data();
    for (std::size_t i = 0; i < cells.size();) {
      const int64_t cell = cells[i];
      uint64_t run = 1;
      while (++i < cells.size() && cells[i] == cell) ++run;
      std::atomic_ref<uint64_t>(count[cell]).fetch_add(run, std::memory_order_relaxed);
    }
  }

  uint64_t total() const;
};

#endif  // RANDOM_MOVE_TRAJECTORY_DENSITY_H_
