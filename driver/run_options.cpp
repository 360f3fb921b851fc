// The option table of a run and the check of its values.
#include "driver/run_options.h"

#include "base/status.h"
#include "movement/walk_checks.h"

void add_run_options(flag_set* flags, run_options* values) {
  add_int_flag(flags, &values->numOfPoint, "num_of_point", 0, "number of moving points.");
  add_int_flag(flags, &values->numOfMove, "num_of_move", 0, "number of points moved.");
  add_int_flag(flags, &values->shift_size, "shift_size", 0, "shift probability arry size.");
  add_string_flag(flags, &values->matrix, "matrix", "", "input fitness matrix.");
  add_string_flag(flags, &values->coordinate, "original_coordinate", "",
                  "original coordinates of moving points.");
}

// Without a table there is nothing to draw from; refused before any file is
// touched, as the option error it is.
void check_run_options(const flag_set& flags, const parse_outcome& parsed,
                       const run_options& values) {
  const Status status =
      check_shift_size(values.numOfMove, values.shift_size, was_given(parsed, "shift_size"));
  if (!status.is_ok()) usage_error(flags, status.message());
}
