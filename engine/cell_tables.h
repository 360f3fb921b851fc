// Every cell's shift probability array in a compact form for the walk:
// eight running sums in the narrowest unsigned integers that hold
// shift_size, from the nine clipped running sums of build_shift_table
// (movement/shift_table.h).
//
// The walk's table of a cell is its nine runs of slots, directions 1 to 9
// in order, and then the padding: slots past the ninth sum, which stay. A
// stay is direction 5 as well, so the compact form holds the same slots in
// one other order: the padding right after direction 5's run, where it
// joins that run. Then the ninth sum is always shift_size, and eight sums
// say everything: slot r of the compact form holds direction (1 + the
// number of sums at or below r). Slot r is the walk's slot
//   r                          for r below the end of direction 4's run,
//   the padding, then direction 5's run, in that order, for the stays, and
//   r - padding                for the runs of directions 6 to 9,
// a one-to-one map of the slots (compact_slot_source gives it), so that a
// uniform draw of a slot of the compact form is a uniform draw of a slot
// of the walk's table, and each direction holds exactly as many slots in
// both.
//
// A cell takes 16 bytes up to shift_size 65535, 32 up to 2^32 - 1, and
// 64 beyond. A built table is only read: any number of threads may share it.
#ifndef RANDOM_MOVE_ENGINE_CELL_TABLES_H_
#define RANDOM_MOVE_ENGINE_CELL_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

#include "base/status.h"
#include "grid/fitness_values.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The sums of the compact form: end[k] is the end of direction (k + 1)'s
// run, k = 0 to 7; direction 9's run ends at shift_size.
template <class End>
struct alignas(8 * sizeof(End)) cell_ends {
  End end[8];
};
static_assert(sizeof(cell_ends<uint16_t>) == 16 && sizeof(cell_ends<uint32_t>) == 32 &&
              sizeof(cell_ends<uint64_t>) == 64);

// The stays' direction, after whose run the compact form puts the padding.
inline constexpr int kStayRun = 4;  // direction 5's index among the sums

// The compact sums of a cell from the walk's nine clipped running sums.
template <class End>
inline void store_sums(cell_ends<End>& cell, const int64_t (&ends)[9], int64_t shift_size) {
  const int64_t padding = shift_size - ends[8];
  for (int k = 0; k < 8; ++k)
    cell.end[k] = static_cast<End>(k < kStayRun ? ends[k] : ends[k] + padding);
}

// The walk's slot that slot r of the compact form stands for.
int64_t compact_slot_source(const int64_t (&ends)[9], int64_t shift_size, int64_t r);

// The number of sums at or below slot r, 0 <= r < shift_size: 0 to 8.
template <class End>
inline int sums_passed(const cell_ends<End>& cell, uint64_t r) {
  int passed = 0;
  for (int k = 0; k < 8; ++k) passed += cell.end[k] <= r ? 1 : 0;
  return passed;
}

#if defined(__SSE2__)
// The eight sums in one vector: a lane's saturating difference end - r is
// 0 exactly when end <= r, and since the sums never decrease those lanes
// come first, so the lowest lane above r counts them.
template <>
inline int sums_passed(const cell_ends<uint16_t>& cell, uint64_t r) {
  const __m128i ends = _mm_load_si128(reinterpret_cast<const __m128i*>(cell.end));
  const __m128i slot = _mm_set1_epi16(static_cast<short>(r));
  const __m128i above = _mm_subs_epu16(ends, slot);
  const auto at_or_below =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())));
  // Two mask bits a lane; bit 16 and up of the complement are set.
  return __builtin_ctz(~at_or_below) >> 1;
}
#endif

// The index step of each count of passed sums on a grid of width w:
// direction (k + 1)'s offset for k = 0 to 8.
struct step_offsets {
  int64_t by_passed[9];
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
  // The only error is a lack of memory. With `done`, the cells are built in
  // bands, in order, and done(n) is called on the calling thread after each
  // band with the count n of leading cells whose fitness no cell left to
  // build reads (a cell reads its row and the rows beside it), last with
  // `cells`: the caller may then give those values' memory back, so that
  // the fitness values and the table are never both whole in memory.
  // With huge_pages, the table's memory asks the kernel for huge pages.
  Status build(const double* fitness, int64_t cells, int64_t w, int64_t shift_size, int64_t threads,
               const std::function<void(int64_t)>& done = {}, bool huge_pages = false);
  // The same of values of any element type, read in place, each converted
  // to double as it is read (grid/fitness_values.h): the table of a
  // landscape and of its float64 copy are the same bytes.
  Status build(fitness_view fitness, int64_t cells, int64_t w, int64_t shift_size, int64_t threads,
               const std::function<void(int64_t)>& done = {}, bool huge_pages = false);

  const cell_ends<End>* data() const { return cells_; }

 private:
  cell_ends<End>* cells_ = nullptr;
  std::size_t bytes_ = 0;
};

extern template class cell_table<uint16_t>;
extern template class cell_table<uint32_t>;
extern template class cell_table<uint64_t>;

#endif  // RANDOM_MOVE_ENGINE_CELL_TABLES_H_
