// The matrix and coordinates phases, their messages and their fatal stops.
#include "driver/input_phases.h"

#include <algorithm>
#include <string>

#include "driver/run_messages.h"
#include "grid/coordinate_reader.h"
#include "grid/matrix_note.h"
#include "movement/walk_checks.h"
#include "platform/driver_io.h"
#include "platform/fatal.h"

void check(const Status& status) {
  if (!status.is_ok()) fatal_stop(status.message());
}

namespace {

// A matrix that does not parse may only have the wrong separator: a person
// at a terminal is told so under the fatal stop's line.
void check_matrix(const Status& status, const std::string& matrix) {
  if (status.is_ok()) return;
  fatal_stop(status.message(), on_terminal() ? separator_note(status.message(), matrix) : "");
}

}  // namespace

int matrix_phase(const run_options& run, const parse_outcome& parsed, grid_memory* memory,
                 space_t* space, int64_t* width) {
  const int fp_jz = open_input_or_stop(run.matrix, "matrix", parsed);
  say(kMatrixBeginsMessage);
  check_matrix(read_matrix(fp_jz, run.matrix, memory, space, width), run.matrix);
  say(matrix_read_message(space->size()));
  return fp_jz;
}

int matrix_phase(const run_options& run, const parse_outcome& parsed, grid_memory* memory,
                 fitness_values* values, int64_t* width) {
  const int fp_jz = open_input_or_stop(run.matrix, "matrix", parsed);
  say(kMatrixBeginsMessage);
  check_matrix(read_matrix_values(fp_jz, run.matrix, memory, values, width), run.matrix);
  say(matrix_read_message(values->size()));
  return fp_jz;
}

int coordinates_phase(const run_options& run, const parse_outcome& parsed, grid_shape grid,
                      starts_checked which, std::vector<int64_t>* original_pos) {
  const int fp_co = open_input_or_stop(run.coordinate, "original_coordinate", parsed);
  say(kCoordinatesBeginMessage);
  std::vector<start_position> positions;
  check(read_coordinate(fp_co, run.coordinate, grid.columns, original_pos, &positions));
  say(kCoordinatesReadMessage);
  // Every moving point needs a start, and with moves to take (or, for the
  // density engine, always) it must start on a cell of the grid.
  check(check_start_count(run.coordinate, static_cast<int64_t>(positions.size()), run.numOfPoint));
  if (which == starts_checked::of_moving_points && run.numOfMove < 1) return fp_co;
  check(check_starts_on_grid(run.coordinate, positions.data(), std::max<int64_t>(run.numOfPoint, 0),
                             grid.rows, grid.columns));
  return fp_co;
}
