// The five options of a run: the points, their moves, the slots of each
// cell's table and the two input files. random_move's flags_init registers
// them, and random_move_density's adds its own after them, so that both
// programs read them alike, with the same names, usage texts and checks.
#ifndef RANDOM_MOVE_DRIVER_RUN_OPTIONS_H_
#define RANDOM_MOVE_DRIVER_RUN_OPTIONS_H_

#include <cstdint>
#include <string>

#include "base/flags.h"

// The options' values, under the names a run's description gives them.
// Written while the command line is parsed, only read after that.
struct run_options {
  int64_t numOfPoint = 0;  // -num_of_point: the moving points
  int64_t numOfMove = 0;   // -num_of_move: the moves of each
  int64_t shift_size = 0;  // -shift_size: the slots of each cell's table
  std::string matrix;      // -matrix: the fitness matrix file
  std::string coordinate;  // -original_coordinate: the start positions file
};

// Registers -num_of_point, -num_of_move, -shift_size, -matrix and
// -original_coordinate, in that order, with their defaults (0 and empty)
// and usage texts, their values going to *values. Both stay the caller's;
// *values must outlive every parse of *flags.
void add_run_options(flag_set* flags, run_options* values);

// What the options must hold before any file is touched: with moves to
// take, a table of at least one slot (movement/walk_checks.h). Otherwise
// the option error: the message, the usage, exit status 2.
void check_run_options(const flag_set& flags, const parse_outcome& parsed,
                       const run_options& values);

#endif  // RANDOM_MOVE_DRIVER_RUN_OPTIONS_H_
