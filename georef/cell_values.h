// From a raster value to the fitness random_move reads: NoData and NaN are
// cells never entered, a resistance becomes its inverse, and what cannot be
// a fitness is refused with the reason. Values are written in the shortest
// form that reads back as the same double.
#ifndef RANDOM_MOVE_GEOREF_CELL_VALUES_H_
#define RANDOM_MOVE_GEOREF_CELL_VALUES_H_

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "georef/georef.h"

enum class value_meaning { kFitness, kResistance };

// The fitness of a cell whose raster value is `value` (NaN gives 0). Returns
// nullptr, or the reason the value is refused.
inline const char* cell_fitness(double value, value_meaning meaning, double* fitness) {
  if (value != value) {
    *fitness = 0;
    return nullptr;
  }
  if (meaning == value_meaning::kFitness) {
    if (value < 0) return "a fitness must not be negative";
    // An infinite fitness would make every move probability beside it NaN.
    if (value == HUGE_VAL) return "a fitness must be finite";
    *fitness = value;
    return nullptr;
  }
  if (value <= 0) return "a resistance must be greater than 0";
  *fitness = 1 / value;  // an infinite resistance is a cell never entered
  if (*fitness == HUGE_VAL) return "its fitness, 1 / resistance, is too large for a double";
  return nullptr;
}

// "RASTER band B row R column C (map X, Y): value V is refused: REASON".
inline std::string refused_value_text(std::string_view raster_name, int64_t band,
                                      const georef& grid, int64_t row, int64_t column, double value,
                                      const char* reason) {
  return std::string(raster_name) + " band " + std::to_string(band) + " row " +
         std::to_string(row) + " column " + std::to_string(column) + " (map " +
         map_text(grid, row, column) + "): value " + number_text(value) + " is refused: " + reason;
}

// Writes `value` at `at` (room for 24 bytes) and returns the end.
inline char* write_fitness(char* at, double value) { return std::to_chars(at, at + 24, value).ptr; }

#endif  // RANDOM_MOVE_GEOREF_CELL_VALUES_H_
