// Starts that cannot move: a point whose start cell has fitness 0 (a NoData
// cell, the zero frame, or a plain 0, often a start counted from 1 instead
// of 0) stays there for every move. The walk is run all the same; the
// bindings say so once a call, with how many there are and the first.
#ifndef RANDOM_MOVE_BINDINGS_STUCK_STARTS_H_
#define RANDOM_MOVE_BINDINGS_STUCK_STARTS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "grid/coordinate_reader.h"
#include "grid/fitness_values.h"

struct stuck_starts {
  int64_t count = 0;   // starts on a cell of fitness 0 (or NaN)
  int64_t first = -1;  // the index of the first of them in `starts`; -1: none
};

// Looks up each start (interior coordinates) in the landscape of `rows` x
// `columns` values row by row, frame included. A start off the landscape is
// skipped: the study's own checks refuse it. Thread-safe.
stuck_starts find_stuck_starts(const double* fitness, int64_t rows, int64_t columns,
                               const start_position* starts, int64_t count);
// The same of values of any element type (grid/fitness_values.h).
stuck_starts find_stuck_starts(fitness_view fitness, int64_t rows, int64_t columns,
                               const start_position* starts, int64_t count);

// How the first stuck start is named when starts are cells: "point 4 starts
// on row 0 column 9, whose fitness is 0: it will never move", or "..., on
// the zero frame: ..." for a frame cell of a landscape of `rows` x `columns`.
std::string stuck_cell_text(int64_t point, start_position start, int64_t rows, int64_t columns);

// The one warning of a call: `first`, as stuck_cell_text or georef's
// never_moves_text names it, and the others counted: "...: it will never
// move, nor will 3 other starts on cells of fitness 0".
std::string stuck_starts_text(std::string_view first, int64_t count);

#endif  // RANDOM_MOVE_BINDINGS_STUCK_STARTS_H_
