// Building the compact tables: each non-zero cell's chances by the step
// law, its table by build_shift_table, on every thread in blocks of cells.
// Fresh pages are zero, and a cell of fitness 0 has nine zero sums (every
// slot a stay), so zero cells are not written at all.
#include "density/cell_tables.h"

#include <algorithm>
#include <string>

#include "grid/grid.h"
#include "movement/shift_table.h"
#include "movement/step_law.h"
#include "platform/fresh_pages.h"
#include "platform/parallel.h"

step_offsets steps_for_width(int64_t w) {
  step_offsets steps{};
  for (int d = 1; d <= kDirections; ++d) steps.by_passed[d - 1] = direction_offset(d, w);
  steps.by_passed[kDirections] = 0;
  return steps;
}

end_width end_width_for(int64_t shift_size) {
  if (shift_size <= 4095) return end_width::k12;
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
                              int64_t threads) {
  if (cells_ != nullptr) fresh_pages_free(cells_, bytes_);
  cells_ = nullptr;
  bytes_ = static_cast<std::size_t>(std::max<int64_t>(cells, 1)) * sizeof(cell_ends<End>);
  cells_ = static_cast<cell_ends<End>*>(fresh_pages_allocate(bytes_));
  if (cells_ == nullptr) {
    return Status::error("no memory for the tables of " + std::to_string(cells) + " cells (" +
                         std::to_string(bytes_ >> 20) + " MiB)");
  }
  const int64_t blocks = (cells + kBlockCells - 1) / kBlockCells;
  cell_ends<End>* out = cells_;
  run_pieces(blocks, std::max<int64_t>(1, std::min(threads, blocks)), [&](int64_t block) {
    const int64_t end = std::min(cells, (block + 1) * kBlockCells);
    for (int64_t i = block * kBlockCells; i < end; ++i) {
      if (fitness[i] == 0) continue;  // nine zero sums already
      const shift_table table = build_shift_table(cell_chances(fitness, 1, i, w), shift_size);
      store_sums(out[i], table.ends);
    }
  });
  return Status::ok();
}

template class cell_table<packed12>;
template class cell_table<uint16_t>;
template class cell_table<uint32_t>;
template class cell_table<uint64_t>;
