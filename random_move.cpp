// random_move: moving points on a fitness landscape. This file holds main
// and flags_init: the options and the fixed order of a run's phases:
// options, matrix, coordinates, probabilities, walk. The option table, the
// input phases and the messages are the driver core's (driver/), which
// random_move_density shares; with it, this driver is the only code that
// writes to standard output, and the one place where failures become the
// fatal stop. random_move_mpi is this same driver over the ranks of an MPI
// job (job/job.h says what each process of a run does between the phases).
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "base/flags.h"
#include "driver/input_phases.h"
#include "driver/run_messages.h"
#include "driver/run_options.h"
#include "grid/grid.h"
#include "job/job.h"
#include "movement/progress.h"
#include "movement/step_law.h"
#include "movement/walk.h"
#include "movement/walk_diagnosis.h"
#include "platform/asymmetric_fence.h"
#include "platform/driver_io.h"
#include "platform/fatal.h"

namespace {

// The values of the flags -num_of_point (points to move), -num_of_move
// (moves of each), -shift_size (slots of each cell's table), -matrix (the
// fitness matrix file) and -original_coordinate (the start positions file):
// run.numOfPoint, run.numOfMove, run.shift_size, run.matrix and
// run.coordinate (driver/run_options.h).
run_options run;

flag_set flags;
parse_outcome parsed;

// Registers the five options in the order above, with their defaults (0 and
// empty) and usage texts, then the job's own (job/job.h).
void flags_init() {
  add_run_options(&flags, &run);
  job_add_flags(&flags);
}

// A run that asks for no point, or for no move, completes and leaves no
// trajectory file, or empty ones.
std::string empty_run_note() {
  const auto value = [](const char* option, int64_t n) {
    return was_given(parsed, option) ? "-" + std::string(option) + " is " + std::to_string(n)
                                     : "-" + std::string(option) + " was not given";
  };
  if (run.numOfPoint < 1) {
    return "note: no moving point was asked for (" + value("num_of_point", run.numOfPoint) +
           "), so no trajectory file was written\n";
  }
  if (run.numOfMove < 1) {
    return "note: no move was asked for (" + value("num_of_move", run.numOfMove) +
           "), so every trajectory file is empty\n";
  }
  return {};
}

// Cells the shift tables freeze, and directions they drop, are said to a
// person at a terminal before the walk; the walk still follows its law.
void note_where_the_walk_cannot_move(const space_t& space) {
  if (!job_reads_input() || !on_terminal() || run.numOfPoint < 1 || run.numOfMove < 1 ||
      colum < 1) {
    return;
  }
  const int64_t rows = static_cast<int64_t>(space.size()) / colum;
  note(walk_diagnosis_text(&space.data()->fitness, kSpaceStride, rows, colum, run.shift_size,
                           run.matrix, "note: "));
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
  check_run_options(flags, parsed, run);
  job_apply_flags(flags);

  space_t space;                      // the grid, zero frame included
  std::vector<int64_t> original_pos;  // each point's start, as a cell index of space
  int fp_jz = -1, fp_co = -1;         // the open matrix and coordinates files
  if (job_reads_input()) {
    // The grid lives where the job keeps it (job_grid_memory).
    int64_t width = 0;
    fp_jz = matrix_phase(run, parsed, job_grid_memory(), &space, &width);
    colum = width;
    fp_co = coordinates_phase(run, parsed, shape_of_cells(space.size(), colum),
                              starts_checked::of_moving_points, &original_pos);
  }
  job_share_input(&space, &colum, &original_pos, run.numOfPoint);

  check(job_initialize_probabilities(space, colum, run.matrix));
  note_where_the_walk_cannot_move(space);

  say(kWalkBeginsMessage);
  walk_options options;
  options.num_of_point = run.numOfPoint;
  options.num_of_move = run.numOfMove;
  options.shift_size = run.shift_size;
  options.colum = colum;
  options.show_progress = on_terminal();
  job_begin_walk(&options);
  move_points(space, original_pos, options);
  job_end_walk();
  say(kRunCompleteMessage);
  note(empty_run_note());

  if (fp_co >= 0) close(fp_co);
  if (fp_jz >= 0) close(fp_jz);
  return 0;
}
