// The move probabilities of every cell: stay or step to a neighbour with a
// chance proportional to the target's fitness, summed in one fixed order so
// that every run rounds alike.
#ifndef RANDOM_MOVE_MOVEMENT_PROBABILITIES_H_
#define RANDOM_MOVE_MOVEMENT_PROBABILITIES_H_

#include <cstdint>
#include <string_view>

#include "base/status.h"
#include "grid/grid.h"

// Fills the nine probability fields of cell i with its step law,
// cell_chances (movement/step_law.h); a cell of fitness 0 is left untouched. All eight neighbours
// of i must be inside the grid.
void initialize_p(space_t& space, int64_t i, int64_t w);

// The probabilities phase: initialize_p for every cell, on every CPU of the
// affinity mask or on `threads` threads, with the same grid whatever their
// number. A non-zero cell with a neighbour outside the grid (a missing zero
// frame) is an error naming the lowest such cell by the line and field of
// the matrix file `path` that hold it and by its interior coordinates, e.g.
//   m.txt line 1 field 2: cell -1,0 (fitness 5) has neighbours outside ...
// Nothing is then written, and nothing is ever read past either end of the
// grid.
Status initialize_probabilities(space_t& space, int64_t w, std::string_view path);
Status initialize_probabilities(space_t& space, int64_t w, std::string_view path, int64_t threads);

#endif  // RANDOM_MOVE_MOVEMENT_PROBABILITIES_H_
