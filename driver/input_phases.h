// The input phases of a run, on the process that reads the input: the
// matrix phase and the coordinates phase, each opening its file, printing
// its two messages (driver/run_messages.h) and reading, and the fatal stop
// for whatever fails in them. random_move reads the matrix into its grid,
// random_move_density into plain fitness values; both read the coordinates
// alike.
//
// Each phase returns the open file, which the driver owns and keeps open
// until the end of the run. Call them from the main thread, in order.
#ifndef RANDOM_MOVE_DRIVER_INPUT_PHASES_H_
#define RANDOM_MOVE_DRIVER_INPUT_PHASES_H_

#include <cstdint>
#include <vector>

#include "base/flags.h"
#include "base/status.h"
#include "driver/run_options.h"
#include "grid/grid.h"
#include "grid/grid_memory.h"
#include "grid/grid_shape.h"
#include "grid/matrix_reader.h"

// The fatal stop for a failed step (platform/fatal.h): one timestamped line
// with the status's text, exit status 1. Returns when `status` is ok.
void check(const Status& status);

// The matrix phase: opens run.matrix read-only, or makes the fatal stop
// with the open error (and, on a terminal, a note when the path is empty);
// prints "\nStart reading matrix...\n"; reads the grid into *space, its
// memory taken from `memory` (nullptr: fresh pages), and its width into
// *width, or makes the fatal stop with the reader's error (and, on a
// terminal, a note on a likely wrong separator); prints the count of cells.
// Returns the open matrix file.
int matrix_phase(const run_options& run, const parse_outcome& parsed, grid_memory* memory,
                 space_t* space, int64_t* width);

// The same into plain fitness values, for a program that needs no
// probabilities.
int matrix_phase(const run_options& run, const parse_outcome& parsed, grid_memory* memory,
                 fitness_values* values, int64_t* width);

// Which starts must lie on the grid: random_move never reads the start of
// a point that takes no move, the density engine counts every start as a
// visit.
enum class starts_checked { of_moving_points, every_start };

// The coordinates phase on the grid `grid`: opens run.coordinate read-only
// as the matrix phase does its file; prints "\nStart reading original
// coordinates...\n"; reads each line's start into *original_pos as a cell
// index (the fatal stop on a read error); prints "\nComplete!\n". Then it
// makes the fatal stop unless the file holds a start for each of
// run.numOfPoint points and, as `which` asks, they lie on the grid.
// Returns the open coordinates file.
int coordinates_phase(const run_options& run, const parse_outcome& parsed, grid_shape grid,
                      starts_checked which, std::vector<int64_t>* original_pos);

#endif  // RANDOM_MOVE_DRIVER_INPUT_PHASES_H_
