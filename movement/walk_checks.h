// What a walk needs of its options and start positions, checked before any
// point moves, with the texts every program that walks gives. random_move
// and random_move_density make these checks alike; the library doors
// (bindings) get the same texts.
#ifndef RANDOM_MOVE_MOVEMENT_WALK_CHECKS_H_
#define RANDOM_MOVE_MOVEMENT_WALK_CHECKS_H_

#include <cstdint>
#include <string_view>

#include "base/status.h"
#include "grid/coordinate_reader.h"

// Without a table there is nothing to draw from: with moves to take,
// shift_size must be at least 1. The text is an option error's line:
//   invalid value "0" for flag -shift_size: must be at least 1 when
//   -num_of_move is positive
// or, when the option was not given at all,
//   missing flag -shift_size: it must be at least 1 when -num_of_move is
//   positive
Status check_shift_size(int64_t num_of_move, int64_t shift_size, bool given = true);

// Every moving point needs a start:
//   PATH holds 3 start positions, but -num_of_point asks for 5
Status check_start_count(std::string_view path, int64_t start_count, int64_t num_of_point);

// Points 0 to points - 1 start on a grid of rows x columns cells (frame
// included), whose row and column lie in its range: a column past the
// row's end would silently start a point in the next row. Point k's start
// stands on line k + 1 of `path`:
//   PATH line 4: start position 7 9 lies outside the grid, whose x runs ...
Status check_starts_on_grid(std::string_view path, const start_position* starts, int64_t points,
                            int64_t rows, int64_t columns);

#endif  // RANDOM_MOVE_MOVEMENT_WALK_CHECKS_H_
