// The shift probability array of a cell, without holding it: the nine slot
// counts trunc(p * shift_size + 0.5), their running sums clipped to
// shift_size, and the rest padded with stays. Slot r holds the first
// direction whose running sum exceeds r, so a lookup costs O(1) whatever
// shift_size is.
#ifndef RANDOM_MOVE_MOVEMENT_SHIFT_TABLE_H_
#define RANDOM_MOVE_MOVEMENT_SHIFT_TABLE_H_

#include <cstdint>

#include "grid/dot.h"

// The count of slots of a probability: the product and the addition of 0.5
// each rounded to double, then truncated; NaN or a result outside the signed
// 64-bit range counts as negative (no slots).
int64_t slot_count(double probability, double shift_size_as_double);

struct shift_table {
  int64_t ends[9];  // ends[k]: running sum of the counts of directions 1..k+1, clipped
};

shift_table build_shift_table(const dot_t& cell, int64_t shift_size);

// The direction (1 to 9) held by slot r, 0 <= r < shift_size.
int direction_of_slot(const shift_table& table, int64_t r);

// The same as direction_of_slot(build_shift_table(cell, shift_size), r), in
// one pass without the table in memory, for the walk.
int direction_of_draw(const dot_t& cell, int64_t shift_size, int64_t r);

#endif  // RANDOM_MOVE_MOVEMENT_SHIFT_TABLE_H_
