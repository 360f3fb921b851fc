// The shift probability array of a cell, without holding it: the nine slot
// counts trunc(p * shift_size + 0.5), their running sums clipped to
// shift_size, and the rest padded with stays. Slot r holds the first
// direction whose running sum exceeds r, so a lookup costs O(1) whatever
// shift_size is.
//
// Pure functions of their arguments, holding no state: safe to call from
// any number of threads at once, as the walk's workers do, on a cell that
// no thread writes meanwhile.
#ifndef RANDOM_MOVE_MOVEMENT_SHIFT_TABLE_H_
#define RANDOM_MOVE_MOVEMENT_SHIFT_TABLE_H_

#include <cstdint>

#include "grid/dot.h"
#include "grid/grid.h"
#include "movement/step_law.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The count of slots of a probability: the product and the addition of 0.5
// each rounded to double, then truncated; NaN or a result outside the signed
// 64-bit range counts as negative (no slots).
int64_t slot_count(double probability, double shift_size_as_double);

struct shift_table {
  int64_t ends[9];  // ends[k]: running sum of the counts of directions 1..k+1, clipped
};

// The table of a cell's nine chances, or of a cell's probability fields.
shift_table build_shift_table(const move_chances& chances, int64_t shift_size);
shift_table build_shift_table(const dot_t& cell, int64_t shift_size);

// The direction (1 to 9) held by slot r, 0 <= r < shift_size.
int direction_of_slot(const shift_table& table, int64_t r);

// The same as direction_of_slot(build_shift_table(cell, shift_size), r), in
// one pass without the table in memory, for the walk.
inline int direction_of_draw(const dot_t& cell, int64_t shift_size, int64_t r);
inline int direction_of_draw(const move_chances& chances, int64_t shift_size, int64_t r);

// Up to this shift_size a count that matters fits 27 bits and nine of them
// sum below 2^31, so the walk's direction draw works in 32-bit lanes.
inline constexpr int64_t kNarrowShiftLimit = int64_t{1} << 27;

// direction_of_draw for shift_size <= kNarrowShiftLimit: the nine counts as
// doubles, then their running sums and the comparisons with r, in one pass
// with no branch. Which direction holds r is a coin toss that a branch
// would mispredict at nearly every move; and the walk runs each move with
// the predictor and caches that its write's system call has just swept, so
// the code is short too.
inline int narrow_direction_of_draw(const double* p, int64_t shift_size, int64_t r);

// The same, one direction after another in plain C++: the form used where
// the vector instructions are missing.
int chained_direction_of_draw(const double* p, int64_t shift_size, int64_t r);

// direction_of_draw for any shift_size, from the clipped 64-bit sums.
int wide_direction_of_draw(const double* p, int64_t shift_size, int64_t r);

// These three read the nine probabilities p[0..8] in direction order: a
// cell's fields from &cell.p_top on, or a move_chances; the same on a cell:
inline int narrow_direction_of_draw(const dot_t& cell, int64_t shift_size, int64_t r) {
  return narrow_direction_of_draw(&cell.p_top, shift_size, r);
}
inline int chained_direction_of_draw(const dot_t& cell, int64_t shift_size, int64_t r) {
  return chained_direction_of_draw(&cell.p_top, shift_size, r);
}
inline int wide_direction_of_draw(const dot_t& cell, int64_t shift_size, int64_t r) {
  return wide_direction_of_draw(&cell.p_top, shift_size, r);
}

// direction_of_draw on the nine probabilities p[0..8].
inline int direction_of_nine(const double* p, int64_t shift_size, int64_t r) {
  return shift_size <= kNarrowShiftLimit ? narrow_direction_of_draw(p, shift_size, r)
                                         : wide_direction_of_draw(p, shift_size, r);
}

inline int direction_of_draw(const dot_t& cell, int64_t shift_size, int64_t r) {
  return direction_of_nine(&cell.p_top, shift_size, r);
}

inline int direction_of_draw(const move_chances& chances, int64_t shift_size, int64_t r) {
  return direction_of_nine(chances.p, shift_size, r);
}

#if defined(__SSE2__)
namespace shift_table_detail {

// The slot counts of two directions, as exact integers in doubles:
// trunc(p * a + 0.5) with the product and the sum each rounded, 0 for a
// result below 1, NaN or at least 2^63 (no slots), and at most a. A count
// at or above a fills the table, so capping it at a changes no slot.
inline __m128d pair_counts(__m128d p, __m128d a) {
  const __m128d rounded = _mm_add_pd(_mm_mul_pd(p, a), _mm_set1_pd(0.5));
  const __m128d has_slots = _mm_and_pd(_mm_cmpge_pd(rounded, _mm_set1_pd(1.0)),
                                       _mm_cmplt_pd(rounded, _mm_set1_pd(0x1p63)));
  // _mm_min_pd(x, a) is x < a ? x : a.
  return _mm_and_pd(_mm_min_pd(rounded, a), has_slots);
}

// The counts of the four directions from p[0], truncated to 32 bits.
inline __m128i four_counts(const double* p, __m128d a) {
  const __m128i low = _mm_cvttpd_epi32(pair_counts(_mm_loadu_pd(p), a));
  const __m128i high = _mm_cvttpd_epi32(pair_counts(_mm_loadu_pd(p + 2), a));
  return _mm_unpacklo_epi64(low, high);
}

// The running sums of four counts, each plus `before`.
inline __m128i running_sums(__m128i counts, __m128i before) {
  counts = _mm_add_epi32(counts, _mm_slli_si128(counts, 4));
  counts = _mm_add_epi32(counts, _mm_slli_si128(counts, 8));
  return _mm_add_epi32(counts, before);
}

// Bit k set: r lies below running sum k.
inline unsigned below_sums(__m128i sums, __m128i r) {
  return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(sums, r))));
}

}  // namespace shift_table_detail
#endif

inline int narrow_direction_of_draw(const double* p, int64_t shift_size, int64_t r) {
#if defined(__SSE2__)
  using namespace shift_table_detail;
  const __m128d a = _mm_set1_pd(static_cast<double>(shift_size));
  const __m128i first = running_sums(four_counts(p, a), _mm_setzero_si128());
  const __m128i second = running_sums(four_counts(p + 4, a), _mm_shuffle_epi32(first, 0xff));
  const __m128i last = _mm_add_epi32(_mm_cvttpd_epi32(pair_counts(_mm_load_sd(p + 8), a)),
                                     _mm_shuffle_epi32(second, 0xff));
  const __m128i slot = _mm_set1_epi32(static_cast<int>(r));
  // The sums never decrease, so the sums at or below r come first and
  // their number is the index of the first direction whose run holds r;
  // past the ninth lie the stays that pad the table.
  const unsigned below = below_sums(first, slot) | below_sums(second, slot) << 4 |
                         (below_sums(last, slot) & 1) << 8 | 1u << kDirections;
  const int passed = __builtin_ctz(below);
  return passed < kDirections ? passed + 1 : kStay;
#else
  return chained_direction_of_draw(p, shift_size, r);
#endif
}

#endif  // RANDOM_MOVE_MOVEMENT_SHIFT_TABLE_H_
