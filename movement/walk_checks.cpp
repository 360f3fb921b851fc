// The checks a walk makes before any point moves.
#include "movement/walk_checks.h"

#include <string>

#include "base/count_words.h"
#include "base/quote.h"
#include "grid/grid.h"

// Each check returns ok or an error text: with no moves to take any shift_size passes, and more
// starts than points are accepted.
Status check_shift_size(int64_t num_of_move, int64_t shift_size, bool given) {
  if (num_of_move < 1 || shift_size >= 1) return Status::ok();
  if (!given) {
    return Status::error(
        "missing flag -shift_size: it must be at least 1 when -num_of_move is positive");
  }
  return Status::error("invalid value " + quote(std::to_string(shift_size)) +
                       " for flag -shift_size: must be at least 1 when -num_of_move is positive");
}

Status check_start_count(std::string_view path, int64_t start_count, int64_t num_of_point) {
  if (num_of_point <= start_count) return Status::ok();
  return Status::error(std::string(path) + " holds " + count_of(start_count, "start position") +
                       ", but -num_of_point asks for " + std::to_string(num_of_point));
}

// Reads starts[0] to starts[points - 1] with no bound of its own, so the array must hold that
// many, which check_start_count tests. With points 0 or less nothing is read and the result is ok.
Status check_starts_on_grid(std::string_view path, const start_position* starts, int64_t points,
                            int64_t rows, int64_t columns) {
  for (int64_t k = 0; k < points; ++k) {
    Status status = start_on_grid(path, k + 1, starts[k], grid_shape{rows, columns});
    if (!status.is_ok()) return status;
  }
  return Status::ok();
}
