// Finding and naming the starts that cannot move.
#include "bindings/stuck_starts.h"

stuck_starts find_stuck_starts(const double* fitness, int64_t rows, int64_t columns,
                               const start_position* starts, int64_t count) {
  // Wrapping the pointer in a view leaves one search to maintain for every element type.
  return find_stuck_starts(fitness_view(fitness), rows, columns, starts, count);
}

stuck_starts find_stuck_starts(fitness_view fitness, int64_t rows, int64_t columns,
                               const start_position* starts, int64_t count) {
  stuck_starts found;
  for (int64_t k = 0; k < count; ++k) {
    // Adding 1 steps over the frame: start (0, 1) in a 4 x 5 landscape is row 1, column 2, so
    // value 1 * 5 + 2 = 7. A start at -1 lands on the frame and is looked up.
    const int64_t row = starts[k].x + 1, column = starts[k].y + 1;
    if (row < 0 || row >= rows || column < 0 || column >= columns) continue;
    const double value = value_at(fitness, row * columns + column);
    if (value == 0 || value != value) {
      // The old count is 0 just for the first stuck start, so later ones leave its index alone.
      if (found.count++ == 0) found.first = k;
    }
  }
  return found;
}

std::string stuck_cell_text(int64_t point, start_position start, int64_t rows, int64_t columns) {
  // In interior coordinates the far frame is at rows - 2 and columns - 2: row 2 and column 3 for 4
  // x 5.
  const bool on_frame =
      start.x == -1 || start.y == -1 || start.x == rows - 2 || start.y == columns - 2;
  return "point " + std::to_string(point) + " starts on row " + std::to_string(start.x) +
         " column " + std::to_string(start.y) +
         (on_frame ? ", on the zero frame" : ", whose fitness is 0") + ": it will never move";
}

std::string stuck_starts_text(std::string_view first, int64_t count) {
  std::string text(first);
  // The count includes the start already named, so 2 leaves one other; 0 or 1 adds nothing.
  if (count == 2) text += ", nor will 1 other start on a cell of fitness 0";
  if (count > 2)
    text += ", nor will " + std::to_string(count - 1) + " other starts on cells of fitness 0";
  return text;
}
