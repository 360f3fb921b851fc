// The shift probability array held as nine clipped running sums: the table
// that lists direction 1 n_1 times, then direction 2 n_2 times and so on,
// keeps its first shift_size entries and pads the rest with stays.
#include "movement/shift_table.h"

#include <algorithm>
#include <cstdint>

#include "grid/grid.h"

int64_t slot_count(double probability, double shift_size_as_double) {
  // Two separately rounded operations, never fused into one: the CMake
  // build passes -ffp-contract=off, and so does the R package's Makevars
  // (r/randommove/tools/stage-engine.sh) in every object's rule. Another
  // build must pass it too, or a processor with fused multiply-add may
  // round these once and give a cell other slot counts.
  const double product = probability * shift_size_as_double;
  const double rounded = product + 0.5;
  // [-2^63, 2^63) is exactly the doubles whose truncation fits in int64;
  // NaN fails both comparisons.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!(rounded >= -kTwoTo63 && rounded < kTwoTo63)) return -1;
  return static_cast<int64_t>(rounded);
}

// The running sum `end` with direction d's count added, clipped to `limit`;
// compared against the room left, so the sum never overflows.
inline int64_t add_slots(int64_t end, const double* p, int d, double a, int64_t limit) {
  const int64_t count = slot_count(p[d - 1], a);
  return count > 0 ? (count >= limit - end ? limit : end + count) : end;
}

namespace {

// The table of the nine probabilities p[0..8], in direction order.
shift_table table_of_nine(const double* p, int64_t shift_size) {
  const int64_t limit = shift_size > 0 ? shift_size : 0;
  const double a = static_cast<double>(shift_size);
  shift_table table;
  int64_t end = 0;
  for (int d = 1; d <= kDirections; ++d) {
    end = add_slots(end, p, d, a, limit);
    table.ends[d - 1] = end;
  }
  return table;
}

}  // namespace

shift_table build_shift_table(const move_chances& chances, int64_t shift_size) {
  return table_of_nine(chances.p, shift_size);
}

shift_table build_shift_table(const dot_t& cell, int64_t shift_size) {
  return table_of_nine(&cell.p_top, shift_size);
}

int chained_direction_of_draw(const double* p, int64_t shift_size, int64_t r) {
  const double a = static_cast<double>(shift_size);
  // Every count that matters is below 2^31 here, and a is exact: a count
  // from a up to 2^63 fills the table, so it is kept as a; a count below
  // 1, a negative, a NaN or one past the signed 64-bit range adds nothing.
  // The conversion is then exact and the nine counts sum to less than
  // 2^35. Since r < shift_size, r passes a clipped running sum exactly when
  // it passes the unclipped one, so no clipping is needed: the sums form a
  // chain of plain additions.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  int64_t end = 0;
  int passed = 0;
  for (int d = 1; d <= kDirections; ++d) {
    const double product = p[d - 1] * a;
    const double rounded = product + 0.5;
    const double kept = rounded >= 1.0 && rounded < kTwoTo63 ? (rounded < a ? rounded : a) : 0.0;
    end += static_cast<int64_t>(kept);
    passed += r >= end ? 1 : 0;
  }
  return passed < kDirections ? passed + 1 : kStay;
}

int wide_direction_of_draw(const double* p, int64_t shift_size, int64_t r) {
  const int64_t limit = shift_size > 0 ? shift_size : 0;
  const double a = static_cast<double>(shift_size);
  int64_t end = 0;
  int passed = 0;
  for (int d = 1; d <= kDirections; ++d) {
    end = add_slots(end, p, d, a, limit);
    passed += r >= end ? 1 : 0;
  }
  return passed < kDirections ? passed + 1 : kStay;
}

int direction_of_slot(const shift_table& table, int64_t r) {
  // The ends never decrease, so the number of them at or below r is the
  // index of the first direction whose run holds r; past the last run lie
  // the stays that pad the table.
  int passed = 0;
  for (int k = 0; k < kDirections; ++k) passed += r >= table.ends[k] ? 1 : 0;
  return passed < kDirections ? passed + 1 : kStay;
}
