// The processes that share one run, as the driver sees them between its
// phases. random_move is one process that reads the input and walks every
// point. random_move_mpi is the ranks of an MPI job: the first reads the
// input and hands it to the others, and each walks its share of the points.
// Which of the two is linked (job/local_job.cpp or mpi/mpi_job.cpp) makes
// the program; the option table, messages and phases are the driver's alone.
#ifndef RANDOM_MOVE_JOB_JOB_H_
#define RANDOM_MOVE_JOB_JOB_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "base/status.h"
#include "grid/grid.h"
#include "grid/grid_memory.h"
#include "grid/matrix_reader.h"
#include "movement/walk.h"

// Before the options are parsed. Every process but the reading one has its
// standard output silenced for good and its standard error until the walk,
// so that the messages, an option error and a fatal stop appear once.
void job_begin(int* argc, char*** argv);

// From the driver's flags_init, after its own options: registers the job's
// options. The one-process job has none, so that random_move's and
// random_move_density's usage is theirs alone; the MPI job has -exit_keeper
// (mpi/exit_keeper.h).
void job_add_flags(flag_set* flags);

// Once the command line is parsed and the driver's own option errors are
// out, before any input file is opened: a refused value of a job's option
// is an option error (usage_error), and the job then acts on its options.
// Main thread.
void job_apply_flags(const flag_set& flags);

// Ends the other processes of the run after this one's fatal stop (status
// 1: those that wait for it end with status 1 too) or abort (status 2: the
// whole run ends at once). The driver installs it as the stop hook, so it
// runs on the thread that stops the run: status 1 on the main thread (only
// the driver makes the fatal stop), status 2 on the one thread whose abort
// comes first (abort_run lets no second one through), which may be a
// walking worker. Never on two threads at once: the MPI job makes MPI calls
// here, which its MPI_THREAD_SERIALIZED allows from any thread while no
// other thread makes any (during the walk the main thread makes none).
void job_stop(int status);

// Whether this process opens and reads the input files and runs their checks.
bool job_reads_input();

// Where the reading process's grid lives, for the reader to take it from:
// nullptr for fresh pages of its own (random_move), or the memory that the
// ranks of its node share (random_move_mpi).
grid_memory* job_grid_memory();

// After the reading process has read the grid and the start positions: the
// others receive the fitness of every cell (their nine probabilities still
// 0), the width and the first num_of_point start indices. A fatal stop of
// the reading process before this ends the others with the same status.
void job_share_input(space_t* space, int64_t* width, std::vector<int64_t>* original_pos,
                     int64_t num_of_point);

// The same for a program that reads plain fitness values and needs no
// probabilities: afterwards every process holds the value of every cell,
// and processes that share one array in memory map it read-only.
void job_share_values(fitness_values* values, int64_t* width, std::vector<int64_t>* original_pos,
                      int64_t num_of_point);

// The probabilities phase (initialize_probabilities). Processes that share
// one grid in memory leave it to the one that fills the grid and wait for
// it; its failure, a fatal stop, ends them with the same status.
Status job_initialize_probabilities(space_t& space, int64_t w, std::string_view path);

// Before the walk: sets this process's share of the points and whether it
// may draw a progress line. From here on each process reports its own abort,
// which ends every process of the run.
void job_begin_walk(walk_options* options);

// After this process's walk: returns when every process's points have
// finished.
void job_end_walk();

// A seed that every process of the run holds: the reading process's.
void job_share_seed(uint64_t* seed);

// After job_end_walk, for a program that counts visits: the reading
// process's `cells` counts become the sums of every process's, added in
// pieces of bounded size; the others' are left as they were.
void job_sum_visits(uint64_t* visits, std::size_t cells);

// After job_share_values, for the layers a reading process read beside the
// grid: the reading process's `bytes` bytes at `data` are copied to every
// other process's `data`, which holds as many.
void job_share_bytes(void* data, std::size_t bytes);

// After job_end_walk: the reading process's words get every other
// process's words appended, in the order of the processes; the others' are
// left as they were.
void job_gather_words(std::vector<uint64_t>* words);

// The exact answer split over the processes (random_move_density_mpi
// -exact): each process holds and propagates a band of the landscape's
// rows (exact/band_engine.h) instead of all of it.

// The engine library's study (engine/density_engine.h), named here only, so
// that job/ need not include a library of its own floor.
struct density_study;

// Whether the job splits the landscape so: the MPI job of two ranks or
// more. The one-process job, and an MPI job of one rank, do not; then
// every job_exact_* call below does nothing.
bool job_splits_landscape();

// In place of job_share_values for a split job: the reading process, which
// has read the landscape into its own memory (job_grid_memory() not
// passed to the reader), gives every other the grid's cells and width and
// the first num_of_point start indices, but no fitness values. A fatal
// stop of the reading process before this ends the others with the same
// status.
void job_share_shape(int64_t* cells, int64_t* width, std::vector<int64_t>* original_pos,
                     int64_t num_of_point);

// Rows [first_row, first_row + rows) of the exact answer, whole rows, as
// the reading process gets them: the expected visits and, when asked for,
// the points after the last move and the deaths (else nullptr). Called in
// row order.
using exact_rows_sink = std::function<Status(int64_t first_row, int64_t rows, const double* visits,
                                             const double* final_points, const double* deaths)>;

// The chances of death of a split propagation with mortality
// (exact/exact_fates.h's law): on every process whether there are any and
// whether the sink takes the deaths; on the reading process the whole
// layer, rows x columns chances already checked, which it sends to the
// others band by band and then empties.
struct exact_band_deaths {
  bool dying = false;
  bool with_deaths = false;
  std::vector<double>* mortality = nullptr;
};

// The split propagation, on every process of a split job once the shape is
// shared: `study` is the whole study (its fitness is not read). On the
// reading process `values` holds the whole landscape, which it sends to
// the others band by band and then gives back to the system, its own
// band's rows last, once its tables are built; elsewhere it is unused.
// The reading process gets the whole answer in `sink`, band by band, each
// band's rows as they arrive; after the sink's first failure it calls it
// no more but still takes in every band, and returns that failure. The
// others return ok. A lack of memory on any process ends the job (its
// abort).
Status job_exact_bands(const density_study& study, fitness_values* values, bool with_final,
                       const exact_band_deaths& deaths, const exact_rows_sink& sink);

#endif  // RANDOM_MOVE_JOB_JOB_H_
