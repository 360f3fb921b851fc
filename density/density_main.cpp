// random_move_density: the visits of every cell by random_move's moving
// points, counted straight from the walk (engine/density_engine.h) and
// written to one file, with no trajectory files. The options, messages and
// checks are random_move's, from the driver core (driver/), plus -out,
// -seed and -threads; the run's phases are the same up to the walk, which
// counts instead of writing. The driver and its core are the only code
// here that writes to standard output and the one place where failures
// become the fatal stop or the abort. With -exact the walk propagates the
// points' distribution instead (exact/exact_engine.h); -final and the exact
// answer's outputs are density_outputs.h's. -patches, -mortality, -deaths
// and -connectivity make the walk the one with fates (connectivity/fates.h,
// exact/exact_fates.h with -exact); their files are fate_files.h's.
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
#include "density/density_outputs.h"
#include "density/exact_split.h"
#include "density/fate_files.h"
#include "density/raster_door.h"
#include "density/study_output.h"
#include "driver/input_phases.h"
#include "driver/run_messages.h"
#include "driver/run_options.h"
#include "engine/density_engine.h"
#include "exact/exact_refusals.h"
#include "grid/coordinate_reader.h"
#include "grid/grid_shape.h"
#include "grid/matrix_reader.h"
#include "job/job.h"
#include "movement/progress.h"
#include "movement/walk.h"
#include "movement/walk_diagnosis.h"
#include "platform/driver_io.h"
#include "platform/fatal.h"
#include "platform/fresh_pages.h"
#include "platform/output_file.h"
#include "platform/parallel.h"
#include "visits/values_file.h"
#include "visits/visits_file.h"

namespace {

// The five options of a run (driver/run_options.h), then this program's.
run_options run;
raster_options raster;  // -raster, -band, -values, -points (density/raster_door.h)
std::string out;
uint64_t seed = 0;
int64_t threads = 0;
bool exact = false;
std::string final_out;
fate_options fates;  // -patches, -patch_field, -mortality, -deaths, -connectivity

flag_set flags;
parse_outcome parsed;

void flags_init() {
  add_run_options(&flags, &run);
  add_raster_options(&flags, &raster);
  add_string_flag(&flags, &out, "out", "",
                  "output file of the visits of every cell (text, .npy by its name, or with "
                  "-raster .tif).");
  add_uint_flag(&flags, &seed, "seed",
                "seed of the walk, 0 to 2^64 - 1 (default: one from the system).");
  add_int_flag(&flags, &threads, "threads", 0, "threads that walk (default: every CPU).");
  add_bool_flag(&flags, &exact, "exact",
                "expected visits (float64), propagated through the walk's law instead of sampled.");
  add_string_flag(&flags, &final_out, "final", "",
                  "output file of the points on each cell after the last move (text, .npy by its "
                  "name, or with -raster .tif).");
  add_fate_flags(&flags, &fates);
  job_add_flags(&flags);
}

// Refused before any file is touched, as the option errors they are.
void check_options() {
  check_run_options(flags, parsed, run);
  // The outputs of one value a cell, which may be GeoTIFFs with -raster.
  std::vector<named_file> outputs = {{out, "-out"}};
  if (!final_out.empty()) outputs.push_back({final_out, "-final"});
  if (!fates.deaths.empty()) outputs.push_back({fates.deaths, "-deaths"});
  check_raster_options(flags, parsed, raster, outputs);
  if (out.empty()) {
    usage_error(flags, was_given(parsed, "out")
                           ? "invalid value \"\" for flag -out: the visits need a file"
                           : "missing flag -out: the visits need a file");
  }
  if (threads < 0) {
    usage_error(flags, "invalid value " + quote(std::to_string(threads)) +
                           " for flag -threads: must be 0 (every CPU) or more");
  }
  if (was_given(parsed, "final") && final_out.empty()) {
    usage_error(flags, "invalid value \"\" for flag -final: the final counts need a file");
  }
  if (exact && was_given(parsed, "seed")) {
    // The words Python's and R's exact calls refuse a seed with too.
    usage_error(flags, kExactSeedRefusal);
  }
  check_fate_options(flags, parsed, fates);
  if (exact && !fates.connectivity.empty()) {
    usage_error(flags,
                "flag -connectivity does not go with -exact: the links are counted from sampled "
                "walks");
  }
  std::vector<named_file> inputs = {{run.matrix, "-matrix"},
                                    {run.coordinate, "-original_coordinate"},
                                    {raster.path, "-raster"},
                                    {raster.points, "-points"}};
  std::vector<named_file> files = {{out, "-out"}};
  if (!final_out.empty()) files.push_back({final_out, "-final"});
  add_fate_files(fates, &inputs, &files);
  check(refuse_overwriting_inputs(inputs, files));
}

// -threads beyond what can help a walk of `points` points is cut.
std::string threads_note(int64_t points) {
  const int64_t used = walk_threads(threads, points);
  if (points < 1 || threads <= used) return {};
  return "note: -threads " + std::to_string(threads) + " is more than can help: the walk runs on " +
         count_of(used, "thread") + ", at most one a point and 4 per CPU this process may use\n";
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
  // Created before anything is read or walked, on the process that writes
  // it and before any other walks: a -out that cannot be written is found
  // now, not after the walk.
  // A GeoTIFF among them takes the grid of -raster's landscape; the links
  // are a CSV whatever their name.
  raster_landscape landscape;
  study_output out_file, final_file, deaths_file;
  output_file links_file;
  if (job_reads_input()) {
    check(out_file.open(out, landscape));
    check(final_file.open(final_out, landscape));
    check(deaths_file.open(fates.deaths, landscape));
  }
  if (job_reads_input() && !fates.connectivity.empty()) {
    check(links_file.open(fates.connectivity));
  }

  // -exact over ranks that each hold a band of the landscape: rank 0 reads
  // it into memory of its own, and no rank holds all of it afterwards; with
  // -mortality each rank gets its band's chances too. An answer written as
  // a GeoTIFF, whose writer takes it whole, is gathered whole on rank 0 and
  // written as one process writes it (`whole`); else rank 0 writes the
  // bands as they arrive.
  const bool split = exact && job_splits_landscape();
  const bool whole = !split || raster_output::names_raster(out) ||
                     raster_output::names_raster(final_out) ||
                     raster_output::names_raster(fates.deaths);
  fitness_values values;
  int64_t width = 0;
  std::vector<int64_t> original_pos;
  int fp_jz = -1, fp_co = -1;
  if (job_reads_input() && !raster.path.empty()) {
    fp_co = landscape.read_phases(raster, run, parsed, split ? nullptr : job_grid_memory(),
                                  threads > 0 ? threads : usable_cpus(), &values, &width,
                                  &original_pos);
  } else if (job_reads_input()) {
    fp_jz = matrix_phase(run, parsed, split ? nullptr : job_grid_memory(), &values, &width);
    // Every start is counted as a visit, so every start must lie on the
    // grid, moves or none.
    fp_co = coordinates_phase(run, parsed, shape_of_cells(values.size(), width),
                              starts_checked::every_start, &original_pos);
  }
  fate_inputs layers;
  if (job_reads_input()) {
    read_fate_layers(fates, shape_of_cells(values.size(), width),
                     raster.path.empty() ? nullptr : &landscape, &layers);
  }
  auto grid_cells = static_cast<int64_t>(values.size());
  if (split) {
    job_share_shape(&grid_cells, &width, &original_pos, run.numOfPoint);
  } else {
    job_share_values(&values, &width, &original_pos, run.numOfPoint);
    grid_cells = static_cast<int64_t>(values.size());
    share_fate_layers(fates, values.size(), &layers);
  }

  if (!was_given(parsed, "seed") && !exact && job_reads_input()) check(random_seed(&seed));
  job_share_seed(&seed);

  const std::vector<start_position> starts = starts_of(original_pos, run.numOfPoint, width);
  density_study study =
      study_of(values.data(), shape_of_cells(static_cast<std::size_t>(grid_cells), width), starts);
  study.num_of_point = run.numOfPoint;
  study.num_of_move = run.numOfMove;
  study.shift_size = run.shift_size;
  study.seed = seed;
  study.threads = threads;
  study.fitness_name = raster.path.empty() ? run.matrix : raster.path;
  study.starts_name = raster.points.empty() ? run.coordinate : raster.points;

  walk_options options;
  options.num_of_point = run.numOfPoint;
  options.show_progress = on_terminal();
  job_begin_walk(&options);
  // This process's share of the points, as the job gives it.
  static_cast<point_share&>(study) = options;
  if (job_reads_input() && !exact) note(threads_note(points_of_share(study)));
  // Cells the shift tables freeze, and directions they drop, are said to a
  // person at a terminal; the walk still follows its law.
  if (job_reads_input() && on_terminal() && run.numOfPoint > 0 && run.numOfMove > 0) {
    note(walk_diagnosis_text(values.data(), 1, study.rows, study.columns, run.shift_size,
                             study.fitness_name, "note: "));
  }
  say(kWalkBeginsMessage);

  // One process counts into 32-bit counts with their carries (4 bytes a
  // cell) and gives its fitness values back as the tables are built, so
  // that a study takes the tables' memory and the counts' alone. The ranks
  // of an MPI job add up 64-bit counts, and those of one machine share one
  // array of fitness values.
  // A sampled walk with fates counts into 64-bit counts, as the ranks do.
  const bool alone = options.point_stride == 1;
  const bool sampled_fates = walks_fates(fates) && !exact;
  const bool exact_deaths = exact && !fates.mortality.empty();
  const bool compact_counts = alone && !sampled_fates;
  const auto cells = static_cast<std::size_t>(grid_cells);
  visit_counts compact;
  uint64_t* visits = nullptr;
  fresh_array<uint64_t> finals;         // -final when sampling
  exact_answer answer;                  // -exact
  std::vector<uint64_t> deaths;         // -deaths when sampling
  fresh_array<double> expected_deaths;  // -deaths with -exact
  if (!exact && !final_out.empty()) check(finals.allocate(cells, "final counts"));
  if (sampled_fates && !fates.deaths.empty()) deaths.assign(cells, 0);
  if (exact) {
    // With mortality the points alive at the end are summed from the final
    // distribution, wanted or not.
    if (job_reads_input() && whole) {
      check(answer.allocate(cells, !final_out.empty() || exact_deaths));
    }
    // Without -mortality no point dies: the deaths are all 0.
    if (job_reads_input() && whole && !fates.deaths.empty()) {
      check(expected_deaths.allocate(cells, "deaths"));
    }
  } else if (compact_counts) {
    check(compact.allocate(static_cast<int64_t>(cells)));
  } else {
    visits = static_cast<uint64_t*>(fresh_pages_allocate(std::max<std::size_t>(cells, 1) * 8));
    if (visits == nullptr) {
      abort_run("no memory for the visits of " + std::to_string(cells) + " cells");
    }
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
  if (alone && job_grid_memory() == nullptr) {
    // The values are this process's own fresh pages, read no more.
    hooks.fitness_done = [&](int64_t done) {
      fresh_pages_release(values.data(), static_cast<std::size_t>(done) * sizeof(double));
    };
  }
  link_counts links;
  fate_outputs fate_out;
  fate_out.visits = visits;
  fate_out.final_counts = finals.data();
  fate_out.deaths = deaths.empty() ? nullptr : deaths.data();
  fate_out.links = fates.connectivity.empty() ? nullptr : &links;
  // The split answer is written as its bands arrive, during the walk, or
  // gathered whole for a GeoTIFF.
  Status split_written = Status::ok();
  auto walk_end = begin;
  double split_alive = 0;
  if (split) {
    split_outputs outputs{out_file.file(),
                          out,
                          final_out.empty() ? nullptr : final_file.file(),
                          final_out,
                          fates.deaths.empty() ? nullptr : deaths_file.file(),
                          fates.deaths,
                          threads > 0 ? threads : usable_cpus()};
    if (whole) {
      outputs.whole_visits = answer.visits.data();
      outputs.whole_final = answer.final_distribution.data();
      outputs.whole_deaths = expected_deaths.data();
    }
    split_written = propagate_and_write_split(study, &values, {exact_deaths, &layers.mortality},
                                              outputs, &walk_end, &split_alive);
  }
  const Status walked =
      split ? Status::ok()
      : exact_deaths
          ? propagate_exact_fates_in_job(study, layers_of(fates, layers), hooks, job_reads_input(),
                                         alone, answer.visits.data(),
                                         answer.final_distribution.data(), expected_deaths.data())
      : exact ? propagate_exact_in_job(study, hooks, job_reads_input(), alone, answer.visits.data(),
                                       answer.final_distribution.data())
      : sampled_fates  ? count_fates(study, layers_of(fates, layers), hooks, &fate_out)
      : compact_counts ? count_visits(study, hooks, &compact, finals.data())
                       : count_visits(study, hooks, visits, finals.data());
  if (!split) walk_end = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(walk_end - begin).count();
  if (options.show_progress) erase_progress_line();
  if (!walked.is_ok()) abort_run(walked.message());
  job_end_walk();
  if (!compact_counts && !exact) job_sum_visits(visits, cells);
  if (!compact_counts && !exact && finals.data() != nullptr) job_sum_visits(finals.data(), cells);
  Status gathered = Status::ok();
  if (sampled_fates) {
    if (!deaths.empty()) job_sum_visits(deaths.data(), cells);
    job_sum_visits(&fate_out.alive, 1);
    if (fate_out.links != nullptr && !alone) {
      // The processes' links meet in the reading one's, in their flat form.
      std::vector<uint64_t> link_words = links.flat();
      links = link_counts();
      job_gather_words(&link_words);
      if (job_reads_input()) gathered = links.merge_flat(link_words.data(), link_words.size());
    }
  }
  if (!job_reads_input()) return 0;

  const int64_t writers = threads > 0 ? threads : usable_cpus();
  const visit_pieces pieces = [&](int64_t first, int64_t n, uint64_t* to) {
    compact.widen(first, n, to);
  };
  Status written = !whole || !split_written.is_ok() ? split_written
                   : exact
                       ? out_file.write(answer.visits.data(), study.rows, study.columns, writers)
                   : compact_counts ? out_file.write(pieces, study.rows, study.columns, writers)
                                    : out_file.write(visits, study.rows, study.columns, writers);
  if (written.is_ok() && whole) {
    written = exact ? final_file.write(answer.final_distribution.data(), study.rows, study.columns,
                                       writers)
                    : final_file.write(finals.data(), study.rows, study.columns, writers);
  }
  if (written.is_ok() && whole) {
    written = exact ? deaths_file.write(expected_deaths.data(), study.rows, study.columns, writers)
                    : deaths_file.write(deaths.data(), study.rows, study.columns, writers);
  }
  if (written.is_ok()) written = gathered;
  if (written.is_ok() && fate_out.links != nullptr) written = write_links(links, &links_file);
  study_output* const outputs[] = {&out_file, &final_file, &deaths_file};
  if (written.is_ok()) {
    written = commit_outputs(outputs, fates.connectivity.empty() ? nullptr : &links_file);
  }
  check(written);
  say(kRunCompleteMessage);
  if (exact) {
    say(exact_summary(out, study.rows, study.columns, run.numOfPoint, run.numOfMove, seconds));
    if (exact_deaths) {
      const double alive =
          split ? split_alive : expected_alive(answer.final_distribution.data(), cells);
      say(alive_text(fates, alive, run.numOfPoint));
    }
    if (fp_co >= 0) close(fp_co);
    if (fp_jz >= 0) close(fp_jz);
    return 0;
  }

  // Where points die, the rate is that of the moves they took: the moves
  // they were given and did not take cost nothing.
  const double moves =
      !fates.mortality.empty()
          ? moves_taken(visits, static_cast<int64_t>(cells), run.numOfPoint, writers)
          : static_cast<double>(std::max<int64_t>(run.numOfPoint, 0)) *
                static_cast<double>(std::max<int64_t>(run.numOfMove, 0));
  say(out + ": " + std::to_string(study.rows) + " x " + std::to_string(study.columns) + " cells, " +
      count_of(std::max<int64_t>(run.numOfPoint, 0), "point") + " x " +
      count_of(std::max<int64_t>(run.numOfMove, 0), "move") + ", -seed " + std::to_string(seed) +
      ", " + rate_text(seconds > 0 ? moves / seconds : 0) + " moves/s\n");
  if (!fates.mortality.empty()) {
    say(alive_text(fates, static_cast<double>(fate_out.alive), run.numOfPoint));
  }

  if (fp_co >= 0) close(fp_co);
  if (fp_jz >= 0) close(fp_jz);
  return 0;
}
