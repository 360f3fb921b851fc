// NoData in a plain array or matrix handed to a binding. The programs read
// NaN in a matrix file as they always have, but a NaN cell among a user's
// numbers is a raster's NoData that lost its mask, and the walk's chances
// beside it trap every point that comes near; so the bindings refuse it,
// naming the first such cell and the way out.
#ifndef RANDOM_MOVE_BINDINGS_NO_DATA_H_
#define RANDOM_MOVE_BINDINGS_NO_DATA_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "grid/fitness_values.h"

struct array_cell {
  int64_t row = 0;
  int64_t column = 0;
};

// The first NaN of `rows` x `columns` values stored row by row, in that
// order; false when there is none. Thread-safe: reads only its arguments.
bool first_nan(const double* values, int64_t rows, int64_t columns, array_cell* cell);
// The same of values of any element type: integers hold no NaN.
bool first_nan(fitness_view values, int64_t rows, int64_t columns, array_cell* cell);

// The refusal of a NaN at `cell` of the array `name`, the cell written as
// the door's users index it (`index_base` 0 for Python, 1 for R) and the
// value as they call it (`missing` "NaN", or "NA" in R):
// "fitness[3, 5] is NaN: give NoData cells the fitness 0, or pass a raster,
// whose NoData cells are never entered".
std::string no_data_text(std::string_view name, array_cell cell, int64_t index_base,
                         std::string_view missing);

#endif  // RANDOM_MOVE_BINDINGS_NO_DATA_H_
