// The diagnosis's text in the form a warning takes.
#include "bindings/walk_warning.h"

#include "movement/walk_diagnosis.h"

std::string walk_warning(const double* fitness, int64_t rows, int64_t columns, int64_t points,
                         int64_t moves, int64_t shift_size) {
  return walk_warning(fitness_view(fitness), rows, columns, points, moves, shift_size);
}

std::string walk_warning(fitness_view fitness, int64_t rows, int64_t columns, int64_t points,
                         int64_t moves, int64_t shift_size) {
  // Without a point or a move nothing walks, so the landscape isn't diagnosed at all.
  if (points < 1 || moves < 1) return {};
  std::string text = walk_diagnosis_text(fitness, rows, columns, shift_size, "fitness");
  // Drops the line feed that ends the text; the test comes first because pop_back on an empty
  // string is undefined.
  if (!text.empty()) text.pop_back();
  return text;
}
