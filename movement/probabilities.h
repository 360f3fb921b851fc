// The move probabilities of every cell: stay or step to a neighbour with a
// chance proportional to the target's fitness, summed in one fixed order so
// that every run rounds alike.
#ifndef RANDOM_MOVE_MOVEMENT_PROBABILITIES_H_
#define RANDOM_MOVE_MOVEMENT_PROBABILITIES_H_

#include <cstdint>

#include "grid/grid.h"
#include "platform/status.h"

// Fills the nine probability fields of cell i from the fitness values; a cell
// of fitness 0 is left untouched. All eight neighbours of i must be inside
// the grid.
void initialize_p(space_t& space, int64_t i, int64_t w);

// The probabilities phase: initialize_p for every cell from index 0 up. A
// non-zero cell with a neighbour outside the grid (a missing zero frame) is
// an error naming the cell by its interior coordinates; nothing is read past
// either end of the grid.
Status initialize_probabilities(space_t& space, int64_t w);

#endif  // RANDOM_MOVE_MOVEMENT_PROBABILITIES_H_
