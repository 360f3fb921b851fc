// The first NaN of an array, and the words that refuse it.
#include "bindings/no_data.h"

// The cell is written just when a NaN is found; with no rows or no columns the loop never reads
// values.
bool first_nan(const double* values, int64_t rows, int64_t columns, array_cell* cell) {
  const int64_t count = rows * columns;
  for (int64_t i = 0; i < count; ++i) {
    // NaN is the one value that differs from itself. Index 4 of a 2 x 3 array gives row 4 / 3 = 1
    // and column 4 % 3 = 1.
    if (values[i] != values[i]) {
      *cell = {i / columns, i % columns};
      return true;
    }
  }
  return false;
}

bool first_nan(fitness_view values, int64_t rows, int64_t columns, array_cell* cell) {
  const int64_t count = rows * columns;
  if (values.type == fitness_type::f32) {
    const auto* floats = static_cast<const float*>(values.data);
    for (int64_t i = 0; i < count; ++i) {
      if (floats[i] != floats[i]) {
        *cell = {i / columns, i % columns};
        return true;
      }
    }
    return false;
  }
  if (values.type == fitness_type::f64) {
    return first_nan(static_cast<const double*>(values.data), rows, columns, cell);
  }
  return false;
}

// Cells are held from 0 and shifted here alone: {3, 5} is written [3, 5] with base 0 and [4, 6]
// with base 1.
std::string no_data_text(std::string_view name, array_cell cell, int64_t index_base,
                         std::string_view missing) {
  return std::string(name) + "[" + std::to_string(cell.row + index_base) + ", " +
         std::to_string(cell.column + index_base) + "] is " + std::string(missing) +
         ": give NoData cells the fitness 0, or pass a raster, whose NoData cells are never "
         "entered";
}
