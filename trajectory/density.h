// Visit density: how often the moving points stood on each cell, over all
// trajectories. Written in the fitness matrix format, zero frame included,
// so that it can be read back as a landscape.
#ifndef RANDOM_MOVE_TRAJECTORY_DENSITY_H_
#define RANDOM_MOVE_TRAJECTORY_DENSITY_H_

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "grid/grid_shape.h"
#include "platform/fresh_pages.h"
#include "platform/output_file.h"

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

// Rows of counts separated by single spaces, each row ending in a line feed.
std::string format_density(const visit_density& density);

// Writes the rows to `out`, a buffer at a time, and closes it; the caller
// publishes it. Errors are "write PATH: reason".
Status write_density(const visit_density& density, output_file* out);

// The same into a new file `path`, published when complete. Errors are
// "create PATH: reason" and "write PATH: reason".
Status write_density(const visit_density& density, const std::string& path);

#endif  // RANDOM_MOVE_TRAJECTORY_DENSITY_H_
