// Every cell's shift probability array in a compact form for the walk: the
// nine clipped running sums of build_shift_table (movement/shift_table.h),
// in the narrowest unsigned integers that hold shift_size. Slot r of a cell
// holds the direction after the running sums at or below r, so that the
// number of them, 0 to 9, picks the step: direction (number + 1), or a stay
// past the ninth. The table and the sums are the walk's own, so each slot
// holds exactly the direction direction_of_slot gives it.
//
// A cell takes 32 bytes up to shift_size 65535, 64 up to 2^32 - 1, and 80
// beyond. A built table is only read: any number of threads may share it.
#ifndef RANDOM_MOVE_DENSITY_CELL_TABLES_H_
#define RANDOM_MOVE_DENSITY_CELL_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/status.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

template <class End>
struct cell_ends;
template <>
struct alignas(32) cell_ends<uint16_t> {
  uint16_t end[16];  // end[k]: the running sum of directions 1 to k + 1; 9 to 15 unused
};
template <>
struct alignas(64) cell_ends<uint32_t> {
  uint32_t end[16];
};
template <>
struct alignas(16) cell_ends<uint64_t> {
  uint64_t end[10];
};
static_assert(sizeof(cell_ends<uint16_t>) == 32 && sizeof(cell_ends<uint32_t>) == 64 &&
              sizeof(cell_ends<uint64_t>) == 80);

// The running sums at or below slot r, 0 <= r < shift_size.
template <class End>
inline int sums_passed(const cell_ends<End>& cell, uint64_t r) {
  int passed = 0;
  for (int k = 0; k < 9; ++k) passed += cell.end[k] <= r ? 1 : 0;
  return passed;
}

#if defined(__SSE2__)
// The first eight sums in one vector: a lane's saturating difference
// end - r is 0 exactly when end <= r, and since the sums never decrease
// those lanes come first, so the lowest lane above r counts them.
template <>
inline int sums_passed(const cell_ends<uint16_t>& cell, uint64_t r) {
  const __m128i ends = _mm_load_si128(reinterpret_cast<const __m128i*>(cell.end));
  const __m128i slot = _mm_set1_epi16(static_cast<short>(r));
  const __m128i above = _mm_subs_epu16(ends, slot);
  const auto at_or_below =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())));
  // Two mask bits a lane; bit 16 and up of the complement are set.
  const int first_eight = __builtin_ctz(~at_or_below) >> 1;
  return first_eight + (cell.end[8] <= r ? 1 : 0);
}
#endif

// The index step of each count of passed sums on a grid of width w:
// direction (k + 1)'s offset for k = 0 to 8, and 0 (the padding's stays)
// for 9.
struct step_offsets {
  int64_t by_passed[10];
};
step_offsets steps_for_width(int64_t w);

// Which integer type a cell's sums take for a shift_size.
enum class end_width { k16, k32, k64 };
end_width end_width_for(int64_t shift_size);

// A table of cells on fresh pages, owned.
template <class End>
class cell_table {
 public:
  cell_table() = default;
  cell_table(const cell_table&) = delete;
  cell_table& operator=(const cell_table&) = delete;
  ~cell_table();

  // Fills the table of a grid of `cells` fitness values (row by row, frame
  // included, every border cell 0) of width w, on up to `threads` threads.
  // The only error is a lack of memory.
  Status build(const double* fitness, int64_t cells, int64_t w, int64_t shift_size,
               int64_t threads);

  const cell_ends<End>* data() const { return cells_; }

 private:
  cell_ends<End>* cells_ = nullptr;
  std::size_t bytes_ = 0;
};

extern template class cell_table<uint16_t>;
extern template class cell_table<uint32_t>;
extern template class cell_table<uint64_t>;

#endif  // RANDOM_MOVE_DENSITY_CELL_TABLES_H_
