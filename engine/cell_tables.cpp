// Building the compact tables: each cell's chances by the step law, its
// table by build_shift_table, on every thread in blocks of cells. A cell of
// fitness 0 has nine zero sums: every slot is padding, which the compact
// form makes direction 5's run.
#include "engine/cell_tables.h"

#include <algorithm>
#include <string>

#include "engine/engine_tuning.h"
#include "grid/grid.h"
#include "movement/shift_table.h"
#include "movement/step_law.h"
#include "platform/fresh_pages.h"
#include "platform/parallel.h"

step_offsets steps_for_width(int64_t w) {
  step_offsets steps{};
  for (int d = 1; d <= kDirections; ++d) steps.by_passed[d - 1] = direction_offset(d, w);
  return steps;
}

int64_t compact_slot_source(const int64_t (&ends)[9], int64_t shift_size, int64_t r) {
  const int64_t padding = shift_size - ends[8];
  const int64_t stays_begin = ends[kStayRun - 1];
  if (r < stays_begin) return r;
  if (r < stays_begin + padding) return ends[8] + (r - stays_begin);  // the padding
  return r - padding;  // direction 5's run and the runs after it
}

end_width end_width_for(int64_t shift_size) {
  if (shift_size <= std::numeric_limits<uint16_t>::max()) return end_width::k16;
  if (shift_size <= std::numeric_limits<uint32_t>::max()) return end_width::k32;
  return end_width::k64;
}

template <class End>
cell_table<End>::~cell_table() {
  if (cells_ != nullptr) fresh_pages_free(cells_, bytes_);
}

namespace {

constexpr int64_t kBlockCells = int64_t{1} << 14;

}  // namespace

template <class End>
Status cell_table<End>::build(const double* fitness, int64_t cells, int64_t w, int64_t shift_size,
                              int64_t threads, const std::function<void(int64_t)>& done,
                              bool huge_pages) {
  return build(fitness_view(fitness), cells, w, shift_size, threads, done, huge_pages);
}

template <class End>
Status cell_table<End>::build(fitness_view values, int64_t cells, int64_t w, int64_t shift_size,
                              int64_t threads, const std::function<void(int64_t)>& done,
                              bool huge_pages) {
  if (cells_ != nullptr) fresh_pages_free(cells_, bytes_);
  cells_ = nullptr;
  bytes_ = static_cast<std::size_t>(std::max<int64_t>(cells, 1)) * sizeof(cell_ends<End>);
  cells_ = static_cast<cell_ends<End>*>(fresh_pages_allocate(bytes_));
  if (cells_ == nullptr) {
    return Status::out_of_memory("no memory for the tables of " + std::to_string(cells) +
                                 " cells (" + std::to_string(bytes_ >> 20) + " MiB)");
  }
  if (huge_pages) fresh_pages_advise_huge(cells_, bytes_);
  cell_ends<End>* out = cells_;
  const shift_table all_stays = build_shift_table(move_chances{}, shift_size);
  // Cells first to end - 1, in blocks on every thread.
  auto build_cells = [&](int64_t first, int64_t end) {
    const int64_t blocks = (end - first + kBlockCells - 1) / kBlockCells;
    run_pieces(blocks, std::max<int64_t>(1, std::min(threads, blocks)), [&](int64_t block) {
      const int64_t block_end = std::min(end, first + (block + 1) * kBlockCells);
      // One loop for each element type, each value converted as it is read.
      with_values(values, [&](const auto* fitness) {
        for (int64_t i = first + block * kBlockCells; i < block_end; ++i) {
          const shift_table table =
              fitness[i] == 0 ? all_stays
                              : build_shift_table(cell_chances(fitness, 1, i, w), shift_size);
          store_sums(out[i], table.ends, shift_size);
        }
      });
    });
  };
  if (!done) {
    build_cells(0, cells);
    return Status::ok();
  }
  const int64_t band = std::max<int64_t>(1, density_engine_tuning().band_cells);
  for (int64_t first = 0; first < cells; first += band) {
    const int64_t end = std::min(cells, first + band);
    build_cells(first, end);
    // The cells from `end` on read values from end - w - 1 on.
    if (end < cells) done(std::max<int64_t>(0, end - w - 1));
  }
  done(cells);
  return Status::ok();
}

template class cell_table<uint16_t>;
template class cell_table<uint32_t>;
template class cell_table<uint64_t>;
