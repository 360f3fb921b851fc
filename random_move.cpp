// random_move: moving points on a fitness landscape. This file holds the
// options and the fixed order of a run's phases: options, matrix,
// coordinates, probabilities, walk. It is the only code that writes to
// standard output, and the one place where failures become the fatal stop.
// random_move_mpi is this same driver over the ranks of an MPI job (job/job.h
// says what each process of a run does between the phases).
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "base/flags.h"
#include "grid/coordinate_reader.h"
#include "grid/grid.h"
#include "grid/matrix_note.h"
#include "grid/matrix_reader.h"
#include "job/job.h"
#include "movement/progress.h"
#include "movement/walk.h"
#include "movement/walk_checks.h"
#include "platform/asymmetric_fence.h"
#include "platform/driver_io.h"
#include "platform/fatal.h"

namespace {

// The values of the flags -num_of_point (points to move), -num_of_move
// (moves of each), -shift_size (slots of each cell's table), -matrix (the
// fitness matrix file) and -original_coordinate (the start positions file).
int64_t numOfPoint = 0;
int64_t numOfMove = 0;
int64_t shift_size = 0;
std::string matrix;
std::string coordinate;

flag_set flags;
parse_outcome parsed;

void flags_init() {
  add_int_flag(&flags, &numOfPoint, "num_of_point", 0, "number of moving points.");
  add_int_flag(&flags, &numOfMove, "num_of_move", 0, "number of points moved.");
  add_int_flag(&flags, &shift_size, "shift_size", 0, "shift probability arry size.");
  add_string_flag(&flags, &matrix, "matrix", "", "input fitness matrix.");
  add_string_flag(&flags, &coordinate, "original_coordinate", "",
                  "original coordinates of moving points.");
  job_add_flags(&flags);
}

void check(const Status& status) {
  if (!status.is_ok()) fatal_stop(status.message());
}

void check_matrix(const Status& status) {
  if (status.is_ok()) return;
  fatal_stop(status.message(), on_terminal() ? separator_note(status.message(), matrix) : "");
}

// A run that asks for no point, or for no move, completes and leaves no
// trajectory file, or empty ones.
std::string empty_run_note() {
  const auto value = [](const char* option, int64_t n) {
    return was_given(parsed, option) ? "-" + std::string(option) + " is " + std::to_string(n)
                                     : "-" + std::string(option) + " was not given";
  };
  if (numOfPoint < 1) {
    return "note: no moving point was asked for (" + value("num_of_point", numOfPoint) +
           "), so no trajectory file was written\n";
  }
  if (numOfMove < 1) {
    return "note: no move was asked for (" + value("num_of_move", numOfMove) +
           "), so every trajectory file is empty\n";
  }
  return {};
}

// Without a table there is nothing to draw from; refuse before any file is
// touched, as the option error it is.
void check_walk_options() {
  const Status status = check_shift_size(numOfMove, shift_size, was_given(parsed, "shift_size"));
  if (!status.is_ok()) usage_error(flags, status.message());
}

// Every moving point needs a start, and with moves to take it must start on
// a cell of the grid.
void check_start_positions(const space_t& space, const std::vector<int64_t>& original_pos,
                           const std::vector<start_position>& positions) {
  check(check_start_count(coordinate, static_cast<int64_t>(original_pos.size()), numOfPoint));
  if (numOfMove < 1) return;
  const int64_t rows = colum == 0 ? 0 : static_cast<int64_t>(space.size()) / colum;
  check(check_starts_on_grid(coordinate, positions.data(), numOfPoint, rows, colum));
}

}  // namespace

int main(int argc, char** argv) {
  // With a file size limit, a trajectory write then fails with EFBIG and is
  // reported, instead of the signal killing the run without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // Registered while this is the only thread: once other threads have run,
  // the kernel may first wait out a grace period, tens of milliseconds.
  enable_asymmetric_fence();
  job_begin(&argc, &argv);
  // A fatal stop or an abort of this process ends the run's other processes.
  set_stop_hook(job_stop);

  flags.program_name = argc > 0 ? argv[0] : "random_move";
  flags_init();
  parsed = parse_command_line(flags, argc, argv);
  note(unread_arguments_note(parsed));
  check_walk_options();
  job_apply_flags(flags);

  space_t space;                     // the grid, zero frame included
  std::vector<int64_t> original_pos;  // each point's start, as a cell index of space
  int fp_jz = -1, fp_co = -1;         // the open matrix and coordinates files
  if (job_reads_input()) {
    fp_jz = open_input_or_stop(matrix, "matrix", parsed);
    say("\nStart reading matrix...\n");
    int64_t width = 0;
    // The grid lives where the job keeps it (job_grid_memory).
    check_matrix(read_matrix(fp_jz, matrix, job_grid_memory(), &space, &width));
    colum = width;
    say("\nComplete! There are " + std::to_string(space.size()) + " entries in matrix\n");

    fp_co = open_input_or_stop(coordinate, "original_coordinate", parsed);
    say("\nStart reading original coordinates...\n");
    std::vector<start_position> positions;
    check(read_coordinate(fp_co, coordinate, colum, &original_pos, &positions));
    say("\nComplete!\n");
    check_start_positions(space, original_pos, positions);
  }
  job_share_input(&space, &colum, &original_pos, numOfPoint);

  check(job_initialize_probabilities(space, colum, matrix));

  say(kWalkBeginsMessage);
  walk_options options;
  options.num_of_point = numOfPoint;
  options.num_of_move = numOfMove;
  options.shift_size = shift_size;
  options.colum = colum;
  options.show_progress = on_terminal();
  job_begin_walk(&options);
  move_points(space, original_pos, options);
  job_end_walk();
  say("\nRun complete!\n");
  note(empty_run_note());

  if (fp_co >= 0) close(fp_co);
  if (fp_jz >= 0) close(fp_jz);
  return 0;
}
