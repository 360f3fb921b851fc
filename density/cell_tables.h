// Every cell's shift probability array in a compact form for the walk: the
// nine clipped running sums of build_shift_table (movement/shift_table.h),
// in the narrowest unsigned integers that hold shift_size. Slot r of a cell
// holds the direction after the running sums at or below r, so that the
// number of them, 0 to 9, picks the step: direction (number + 1), or a stay
// past the ninth. The table and the sums are the walk's own, so each slot
// holds exactly the direction direction_of_slot gives it.
//
// A cell takes 16 bytes up to shift_size 4095, 32 up to 65535, 64 up to
// 2^32 - 1, and 80 beyond. A built table is only read: any number of threads may share it.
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
// Up to shift_size 4095 every sum takes 12 bits: eight 16-bit lanes hold
// the first eight sums in their low 12 bits, and the ninth sum in the top
// 4 bits of lanes 0, 1 and 2 (lowest bits first).
struct packed12 {};
template <>
struct alignas(16) cell_ends<packed12> {
  uint16_t lane[8];
};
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
static_assert(sizeof(cell_ends<packed12>) == 16 && sizeof(cell_ends<uint16_t>) == 32 && sizeof(cell_ends<uint32_t>) == 64 &&
              sizeof(cell_ends<uint64_t>) == 80);

// Stores the nine running sums of a table into a cell.
template <class End>
inline void store_sums(cell_ends<End>& cell, const int64_t (&ends)[9]) {
  for (int k = 0; k < 9; ++k) cell.end[k] = static_cast<End>(ends[k]);
}
template <>
inline void store_sums(cell_ends<packed12>& cell, const int64_t (&ends)[9]) {
  for (int k = 0; k < 8; ++k) cell.lane[k] = static_cast<uint16_t>(ends[k]);
  for (int k = 0; k < 3; ++k) {
    cell.lane[k] = static_cast<uint16_t>(cell.lane[k] | ((ends[8] >> (4 * k)) & 0xf) << 12);
  }
}

inline uint64_t ninth_sum(const cell_ends<packed12>& cell) {
  return static_cast<uint64_t>(cell.lane[0] >> 12 | (cell.lane[1] >> 12) << 4 |
                               (cell.lane[2] >> 12) << 8);
}

// The running sums at or below slot r, 0 <= r < shift_size.
template <class End>
inline int sums_passed(const cell_ends<End>& cell, uint64_t r) {
  int passed = 0;
  for (int k = 0; k < 9; ++k) passed += cell.end[k] <= r ? 1 : 0;
  return passed;
}
template <>
inline int sums_passed(const cell_ends<packed12>& cell, uint64_t r);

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

// The same on the packed lanes, their top bits masked off.
template <>
inline int sums_passed(const cell_ends<packed12>& cell, uint64_t r) {
  const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(cell.lane));
  const __m128i ends = _mm_and_si128(lanes, _mm_set1_epi16(0x0fff));
  const __m128i slot = _mm_set1_epi16(static_cast<short>(r));
  const __m128i above = _mm_subs_epu16(ends, slot);
  const auto at_or_below =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())));
  const int first_eight = __builtin_ctz(~at_or_below) >> 1;
  return first_eight + (ninth_sum(cell) <= r ? 1 : 0);
}
#else
template <>
inline int sums_passed(const cell_ends<packed12>& cell, uint64_t r) {
  int passed = 0;
  for (int k = 0; k < 8; ++k) passed += (cell.lane[k] & 0x0fffu) <= r ? 1 : 0;
  return passed + (ninth_sum(cell) <= r ? 1 : 0);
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
enum class end_width { k12, k16, k32, k64 };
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

extern template class cell_table<packed12>;
extern template class cell_table<uint16_t>;
extern template class cell_table<uint32_t>;
extern template class cell_table<uint64_t>;

#endif  // RANDOM_MOVE_DENSITY_CELL_TABLES_H_
