// The exact engine's large arrays, on fresh pages of their own: doubles (a
// distribution, the visits) and the compact tables of a grid's cells,
// filled only where the mass can go, so that the pages of the others are
// never touched. Shared by the one-grid engine (exact/exact_engine.cpp)
// and the band engine (exact/band_engine.cpp).
//
// Each owns its memory; not thread-safe to change, but build() may run on
// several threads at once for disjoint boxes.
#ifndef RANDOM_MOVE_EXACT_EXACT_MEMORY_H_
#define RANDOM_MOVE_EXACT_EXACT_MEMORY_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "engine/cell_tables.h"
#include "exact/reach_map.h"
#include "grid/fitness_values.h"
#include "movement/shift_table.h"
#include "movement/step_law.h"
#include "platform/fresh_pages.h"
#include "platform/parallel.h"

// A double array of fresh pages, owned.
class fresh_doubles {
 public:
  fresh_doubles() = default;
  fresh_doubles(const fresh_doubles&) = delete;
  fresh_doubles& operator=(const fresh_doubles&) = delete;
  ~fresh_doubles() {
    if (data_ != nullptr) fresh_pages_free(data_, bytes_);
  }
  bool allocate(int64_t n) {
    bytes_ = static_cast<std::size_t>(std::max<int64_t>(n, 1)) * sizeof(double);
    data_ = static_cast<double*>(fresh_pages_allocate(bytes_));
    return data_ != nullptr;
  }
  double* data() const { return data_; }

 private:
  double* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// The compact tables of every cell of a grid, on fresh pages, filled only
// where build() is asked to.
template <class End>
class region_tables {
 public:
  region_tables(const region_tables&) = delete;
  region_tables& operator=(const region_tables&) = delete;
  region_tables() = default;
  ~region_tables() {
    if (cells_ != nullptr) fresh_pages_free(cells_, bytes_);
  }
  Status allocate(int64_t cells) {
    bytes_ = static_cast<std::size_t>(std::max<int64_t>(cells, 1)) * sizeof(cell_ends<End>);
    cells_ = static_cast<cell_ends<End>*>(fresh_pages_allocate(bytes_));
    if (cells_ == nullptr) {
      return Status::out_of_memory("no memory for the tables of " + std::to_string(cells) +
                                   " cells (" + std::to_string(bytes_ >> 20) + " MiB)");
    }
    return Status::ok();
  }
  // The tables of `box`, by the walk's law: the cell's chances
  // (movement/step_law.h) from `fitness`, laid out as the grid is (`columns`
  // a row, and a row above and below every non-zero cell of the box), their
  // table (build_shift_table), its compact sums. A zero cell's chances are
  // all 0, so its slots all stay. The values are read in their own element
  // type, each converted to double as it is read.
  void build(fitness_view fitness, int64_t columns, int64_t shift_size, const cell_box& box) {
    with_values(fitness, [&](const auto* values) {
      for (int64_t y = box.r0; y < box.r1; ++y) {
        for (int64_t x = box.c0; x < box.c1; ++x) {
          const int64_t i = y * columns + x;
          const shift_table table =
              build_shift_table(cell_chances(values, 1, i, columns), shift_size);
          store_sums(cells_[i], table.ends, shift_size);
        }
      }
    });
  }
  const cell_ends<End>* data() const { return cells_; }

 private:
  cell_ends<End>* cells_ = nullptr;
  std::size_t bytes_ = 0;
};

// The tables every pass reads, of a grid cut into the tiles of `tiles`
// whose boxes at the end of the propagation are `last` (one a tile): each tile's box
// and halo. The boxes only grow, so the last ones, with a halo of a whole
// pass (`per_pass` moves), hold every pass's; of each tile the part that
// these reach, its frame included. Allocates *tables for the grid's cells
// when anything is to be built, and builds on up to `threads` threads.
template <class End>
Status build_reached_tables(const reach_map& tiles, const std::vector<cell_box>& last_boxes,
                            int per_pass, fitness_view fitness, int64_t columns, int64_t shift_size,
                            int64_t threads, region_tables<End>* tables) {
  const int64_t nx = tiles.tile_grid_columns(), ny = tiles.tile_grid_rows();
  std::vector<cell_box> to_build;
  for (int64_t k = 0; k < tiles.tiles(); ++k) {
    const int64_t ty = k / nx, tx = k % nx;
    const cell_box tile = tiles.tile_cells(ty, tx, true);
    cell_box read;
    for (int64_t y = std::max<int64_t>(ty - 1, 0); y <= std::min(ty + 1, ny - 1); ++y) {
      for (int64_t x = std::max<int64_t>(tx - 1, 0); x <= std::min(tx + 1, nx - 1); ++x) {
        const cell_box& last = last_boxes[static_cast<std::size_t>(y * nx + x)];
        if (last.empty()) continue;
        const cell_box cut{
            std::max(last.r0 - per_pass, tile.r0), std::min(last.r1 + per_pass, tile.r1),
            std::max(last.c0 - per_pass, tile.c0), std::min(last.c1 + per_pass, tile.c1)};
        if (cut.empty()) continue;
        read = read.empty() ? cut
                            : cell_box{std::min(read.r0, cut.r0), std::max(read.r1, cut.r1),
                                       std::min(read.c0, cut.c0), std::max(read.c1, cut.c1)};
      }
    }
    if (!read.empty()) to_build.push_back(read);
  }
  if (to_build.empty()) return Status::ok();
  Status allocated = tables->allocate(tiles.grid_rows() * columns);
  if (!allocated.is_ok()) return allocated;
  // In pieces of rows, so that every thread has some.
  std::vector<cell_box> pieces;
  for (const cell_box& box : to_build) {
    constexpr int64_t kPieceCells = int64_t{1} << 15;
    const int64_t step = std::max<int64_t>(1, kPieceCells / std::max<int64_t>(box.c1 - box.c0, 1));
    for (int64_t y = box.r0; y < box.r1; y += step)
      pieces.push_back({y, std::min(y + step, box.r1), box.c0, box.c1});
  }
  const auto n_pieces = static_cast<int64_t>(pieces.size());
  run_pieces(n_pieces, std::max<int64_t>(1, std::min(threads, n_pieces)), [&](int64_t piece) {
    tables->build(fitness, columns, shift_size, pieces[static_cast<std::size_t>(piece)]);
  });
  return Status::ok();
}

#endif  // RANDOM_MOVE_EXACT_EXACT_MEMORY_H_
