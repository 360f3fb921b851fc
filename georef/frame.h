// A raster's values as a fitness grid: the zero frame one cell wide that the
// walk needs around its cells, and the value policy that says what each
// value becomes. random_move_gis's import, the R package and the Python
// module all frame their rasters here, each with its own policy.
#ifndef RANDOM_MOVE_GEOREF_FRAME_H_
#define RANDOM_MOVE_GEOREF_FRAME_H_

#include <cstdint>

#include "georef/cell_values.h"

// What add_frame makes of each valid value.
enum class value_policy {
  // The value as it is, NaN and negatives too: the Python module hands the
  // grid on, and random_move's own reading refuses what is no fitness.
  kAsGiven,
  // cell_fitness's rule for a fitness: NaN becomes 0; a negative or an
  // infinite value is refused.
  kFitness,
  // cell_fitness's rule for a resistance: its inverse; NaN becomes 0; a
  // value not above 0 is refused.
  kResistance,
};

// The policy of a band whose values mean `meaning`.
inline value_policy policy_for(value_meaning meaning) {
  return meaning == value_meaning::kFitness ? value_policy::kFitness : value_policy::kResistance;
}

// Rows of a raster's values, as a band gives them.
struct raster_rows {
  const double* values = nullptr;  // rows x columns, row by row
  // Null when every value is valid; else one byte a value, 0 for NoData.
  const unsigned char* valid = nullptr;
  int64_t rows = 0;
  int64_t columns = 0;
};

struct framed_rows {
  int64_t no_data = 0;  // values that were NoData
  // The first value the policy refused: its row (from the rows' first; -1
  // when none was refused), column, value and the reason.
  int64_t refused_row = -1;
  int64_t refused_column = 0;
  double refused_value = 0;
  const char* reason = nullptr;
};

// Writes each of the rows into `out` as columns + 2 doubles, 0 at both
// ends: rows x (columns + 2) doubles. The frame's first and last rows are
// the caller's (a whole grid passes `out` one framed row past its start,
// over zeros): the import writes a raster a block of rows at a time. NoData
// becomes 0; a valid value becomes what `policy` makes of it. Stops at the
// first refused value, leaving the rest of `out` unwritten. Thread-safe:
// touches nothing but its arguments.
framed_rows add_frame(const raster_rows& cells, value_policy policy, double* out);

#endif  // RANDOM_MOVE_GEOREF_FRAME_H_
