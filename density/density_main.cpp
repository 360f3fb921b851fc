// random_move_density: the visits of every cell by random_move's moving
// points, counted straight from the walk (engine/density_engine.h) and
// written to one file, with no trajectory files. The options, messages and
// checks are random_move's, plus -out, -seed and -threads; the run's phases
// are the same up to the walk, which counts instead of writing. The
// driver is the only code here that writes to standard output and the one
// place where failures become the fatal stop or the abort.
// random_move_density_mpi is this driver over the ranks of an MPI job
// (job/job.h).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/count_words.h"
#include "base/flags.h"
#include "base/quote.h"
#include "engine/density_engine.h"
#include "grid/coordinate_reader.h"
#include "grid/matrix_note.h"
#include "grid/matrix_reader.h"
#include "job/job.h"
#include "movement/progress.h"
#include "movement/walk.h"
#include "platform/driver_io.h"
#include "platform/fatal.h"
#include "platform/fresh_pages.h"
#include "platform/output_file.h"
#include "platform/parallel.h"
#include "visits/visits_file.h"

namespace {

int64_t numOfPoint = 0;
int64_t numOfMove = 0;
int64_t shift_size = 0;
std::string matrix;
std::string coordinate;
std::string out;
uint64_t seed = 0;
int64_t threads = 0;

flag_set flags;
parse_outcome parsed;

void flags_init() {
  add_int_flag(&flags, &numOfPoint, "num_of_point", 0, "number of moving points.");
  add_int_flag(&flags, &numOfMove, "num_of_move", 0, "number of points moved.");
  add_int_flag(&flags, &shift_size, "shift_size", 0, "shift probability arry size.");
  add_string_flag(&flags, &matrix, "matrix", "", "input fitness matrix.");
  add_string_flag(&flags, &coordinate, "original_coordinate", "",
                  "original coordinates of moving points.");
  add_string_flag(&flags, &out, "out", "",
                  "output file of the visits of every cell (text, or .npy by its name).");
  add_uint_flag(&flags, &seed, "seed",
                "seed of the walk, 0 to 2^64 - 1 (default: one from the system).");
  add_int_flag(&flags, &threads, "threads", 0, "threads that walk (default: every CPU).");
  job_add_flags(&flags);
}

void check(const Status& status) {
  if (!status.is_ok()) fatal_stop(status.message());
}

void check_matrix(const Status& status) {
  if (status.is_ok()) return;
  fatal_stop(status.message(), on_terminal() ? separator_note(status.message(), matrix) : "");
}

// Refused before any file is touched, as the option errors they are.
void check_options() {
  const Status status = check_shift_size(numOfMove, shift_size, was_given(parsed, "shift_size"));
  if (!status.is_ok()) usage_error(flags, status.message());
  if (out.empty()) {
    usage_error(flags, was_given(parsed, "out")
                           ? "invalid value \"\" for flag -out: the visits need a file"
                           : "missing flag -out: the visits need a file");
  }
  if (threads < 0) {
    usage_error(flags, "invalid value " + quote(std::to_string(threads)) +
                           " for flag -threads: must be 0 (every CPU) or more");
  }
  const named_file inputs[] = {{matrix, "-matrix"}, {coordinate, "-original_coordinate"}};
  const named_file outputs[] = {{out, "-out"}};
  check(refuse_overwriting_inputs(inputs, outputs));
}

// "1.23e+09" style: three figures whatever the size.
std::string rate_text(double per_second) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", per_second);
  return text;
}

// Start positions of the points from their cell indices, which the reading
// process has checked to lie on the grid.
std::vector<start_position> starts_of(const std::vector<int64_t>& original_pos, int64_t points,
                                      int64_t width) {
  std::vector<start_position> starts;
  if (width <= 0) return starts;
  for (int64_t k = 0; k < points && k < static_cast<int64_t>(original_pos.size()); ++k) {
    starts.push_back({original_pos[k] / width - 1, original_pos[k] % width - 1});
  }
  return starts;
}

}  // namespace

int main(int argc, char** argv) {
  // With a file size limit, a write of -out then fails with EFBIG and is
  // reported, instead of the signal killing the run without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  job_begin(&argc, &argv);
  set_stop_hook(job_stop);

  flags.program_name = argc > 0 ? argv[0] : "random_move_density";
  flags_init();
  parsed = parse_command_line(flags, argc, argv);
  note(unread_arguments_note(parsed));
  check_options();
  job_apply_flags(flags);

  fitness_values values;
  int64_t width = 0;
  std::vector<int64_t> original_pos;
  int fp_jz = -1, fp_co = -1;
  density_study study;
  study.fitness_name = matrix;
  study.starts_name = coordinate;
  if (job_reads_input()) {
    fp_jz = open_input_or_stop(matrix, "matrix", parsed);
    say("\nStart reading matrix...\n");
    check_matrix(read_matrix_values(fp_jz, matrix, job_grid_memory(), &values, &width));
    say("\nComplete! There are " + std::to_string(values.size()) + " entries in matrix\n");

    fp_co = open_input_or_stop(coordinate, "original_coordinate", parsed);
    say("\nStart reading original coordinates...\n");
    std::vector<start_position> positions;
    check(read_coordinate(fp_co, coordinate, width, &original_pos, &positions));
    say("\nComplete!\n");
    study.start_count = static_cast<int64_t>(positions.size());
    study.starts = positions.data();
    study.num_of_point = numOfPoint;
    study.rows = width == 0 ? 0 : static_cast<int64_t>(values.size()) / width;
    study.columns = width;
    check(check_start_count(study));
    check(check_starts(study));
  }
  job_share_values(&values, &width, &original_pos, numOfPoint);

  if (!was_given(parsed, "seed") && job_reads_input()) check(random_seed(&seed));
  job_share_seed(&seed);

  const std::vector<start_position> starts = starts_of(original_pos, numOfPoint, width);
  study.fitness = values.data();
  study.rows = width == 0 ? 0 : static_cast<int64_t>(values.size()) / width;
  study.columns = width;
  study.starts = starts.data();
  study.start_count = static_cast<int64_t>(starts.size());
  study.num_of_point = numOfPoint;
  study.num_of_move = numOfMove;
  study.shift_size = shift_size;
  study.seed = seed;
  study.threads = threads;

  say("Starting random move...");
  walk_options options;
  options.num_of_point = numOfPoint;
  options.show_progress = on_terminal();
  job_begin_walk(&options);
  study.first_point = options.first_point;
  study.point_stride = options.point_stride;

  const std::size_t cells = values.size();
  auto* visits = static_cast<uint64_t*>(fresh_pages_allocate(std::max<std::size_t>(cells, 1) * 8));
  if (visits == nullptr) {
    abort_run("no memory for the visits of " + std::to_string(cells) + " cells");
  }
  const auto begin = std::chrono::steady_clock::now();
  density_hooks hooks;
  if (options.show_progress) {
    begin_progress_line();
    hooks.progress = [&](const density_progress& p) {
      progress_counts counts;
      counts.points_finished = p.points_done;
      counts.points_total = p.points_total;
      counts.moves_done = static_cast<double>(p.moves_done);
      counts.moves_total = static_cast<double>(p.moves_total);
      counts.seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      draw_progress_line(progress_text(counts));
    };
  }
  const Status walked = count_visits(study, hooks, visits);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (options.show_progress) erase_progress_line();
  if (!walked.is_ok()) abort_run(walked.message());
  job_end_walk();
  job_sum_visits(visits, cells);
  if (!job_reads_input()) return 0;

  output_file file;
  Status written = file.open(out);
  if (written.is_ok()) {
    written = write_visits(visits, study.rows, study.columns, out, threads > 0 ? threads : usable_cpus(), &file);
  }
  if (written.is_ok()) written = file.commit();
  check(written);
  say("\nRun complete!\n");

  const double moves = static_cast<double>(std::max<int64_t>(numOfPoint, 0)) *
                       static_cast<double>(std::max<int64_t>(numOfMove, 0));
  say(out + ": " + std::to_string(study.rows) + " x " + std::to_string(study.columns) +
      " cells, " + count_of(std::max<int64_t>(numOfPoint, 0), "point") + " x " +
      count_of(std::max<int64_t>(numOfMove, 0), "move") + ", -seed " + std::to_string(seed) +
      ", " + rate_text(seconds > 0 ? moves / seconds : 0) + " moves/s\n");

  if (fp_co >= 0) close(fp_co);
  if (fp_jz >= 0) close(fp_jz);
  return 0;
}
