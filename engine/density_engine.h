// The visit-density engine: the walk of random_move without files, counting
// how often the moving points stand on each cell, and reproducible by seed.
// random_move_density, random_move_density_mpi and the Python and R
// bindings are doors onto this one library.
//
// The law is random_move's own: each move draws one slot uniformly out of
// the cell's shift probability array of `shift_size` slots, built from the
// cell's nine chances (movement/step_law.h) by build_shift_table
// (movement/shift_table.h), and steps by that slot's direction. Each cell's
// array is held as its nine clipped running sums.
//
// The seed. Point k (its number in the run, 0 to num_of_point - 1, whatever
// process or thread walks it) has a stream of its own: a xoshiro256**
// generator whose four state words are outputs 4k + 1 to 4k + 4 of
// SplitMix64 started at `seed` (output j is the SplitMix64 finaliser of
// seed + j * 0x9e3779b97f4a7c15, mod 2^64). The generator designs are
// Blackman and Vigna's, with the seeding they recommend. Below a
// shift_size of 2^32 the stream is read as 32-bit words, each output's low
// half and then its high half, and a move takes one word w and draws slot
// floor(w * shift_size / 2^32), rejecting the w whose low product half lies
// below 2^32 mod shift_size (Lemire's method), so the slot is exactly
// uniform; from 2^32 on a move takes one 64-bit output x the same way, with
// 2^64 in place of 2^32 (engine/point_stream.h). Visits and positions
// therefore depend on the study and the seed alone: not on the number of
// threads, on the share of points of a process, on the run, or on the
// build; e2e/pinned/ holds results that every build must give.
//
// Errors are Status values; nothing here ends or signals the process. The
// engine allocates its tables itself and reports a lack of memory as an
// error.
#ifndef RANDOM_MOVE_ENGINE_DENSITY_ENGINE_H_
#define RANDOM_MOVE_ENGINE_DENSITY_ENGINE_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/status.h"
#include "engine/visit_counts.h"
#include "grid/coordinate_reader.h"
#include "grid/fitness_values.h"
#include "grid/grid_shape.h"
#include "movement/point_share.h"
#include "movement/walk_checks.h"

// What to walk. The engine reads the arrays it points to during a call and
// keeps no pointer after it returns; it never writes them. The run's points
// and this process's share of them are a point_share
// (movement/point_share.h): num_of_point, and first_point and point_stride,
// 0 and 1 for a process that walks them all (a run spread over several
// processes gives each its share).
struct density_study : point_share {
  // rows x columns fitness values, row by row, zero frame included (a
  // C-contiguous float64 array of shape rows x columns, used in place).
  const double* fitness = nullptr;
  // Or the values in another element type, float32 or an integer type,
  // read in place (grid/fitness_values.h): when typed.data is set it is
  // read instead of `fitness`. Either gives the same walk for the same
  // values.
  fitness_view typed;
  int64_t rows = 0;
  int64_t columns = 0;
  // The start positions in interior coordinates (x row, y column, as the
  // original coordinates file gives them); point k starts at starts[k].
  // An n x 2 C-contiguous int64 array is such a sequence.
  const start_position* starts = nullptr;
  int64_t start_count = 0;

  int64_t num_of_move = 0;  // 0 or less: every point stays on its start
  int64_t shift_size = 0;
  uint64_t seed = 0;
  int64_t threads = 0;  // worker threads; 0: one per CPU of the affinity mask

  // How the inputs are named in error texts: the matrix file and the
  // original coordinates file, or whatever a binding calls its arguments.
  std::string_view fitness_name = "fitness";
  std::string_view starts_name = "starts";
};

// The study of `fitness`, shape.rows x shape.columns values row by row
// (zero frame included), with its points starting at `starts`: one point
// on each start (num_of_point is starts.size()), no move, seed 0, and the
// other fields at their defaults, for the caller to set. The study points
// into `fitness` and `starts`, which must outlive its use.
density_study study_of(const double* fitness, grid_shape shape,
                       std::span<const start_position> starts);
// The same of values of any element type (study.typed).
density_study study_of(fitness_view fitness, grid_shape shape,
                       std::span<const start_position> starts);

// The study's fitness values as they are held: `typed` when set, else
// `fitness`.
inline fitness_view fitness_of(const density_study& study) {
  return study.typed.data != nullptr ? study.typed : fitness_view(study.fitness);
}

struct density_progress {
  int64_t points_done = 0;   // points of this process that have taken all moves
  int64_t points_total = 0;  // points of this process
  uint64_t moves_done = 0;
  uint64_t moves_total = 0;
};

// Called from the thread that called count_visits or record_walks, never
// from another, so that a binding may take its interpreter's lock or check
// for an interrupt there. Either may be empty. They must not throw.
struct density_hooks {
  // Polled at least 10 times a second while the points walk; true stops
  // the walk, and the call returns an error saying it was interrupted.
  std::function<bool()> stop;
  // At most 10 times a second while the points walk, and once more as the
  // walk ends, which may follow the call before at once: the call does not
  // wait for the report's turn.
  std::function<void(const density_progress&)> progress;
  // Told, while the tables are built and before any point moves, of a
  // number n of cells that only grows and ends at rows x columns: the
  // fitness values of cells 0 to n - 1 are not read again in this call, so
  // that a caller who owns them and needs them no more may give their
  // memory back as the tables take theirs (random_move_density does).
  std::function<void(int64_t cells)> fitness_done;
};

// The text of the Status a stop returns (of the kind kInterrupted).
inline constexpr std::string_view kInterrupted = "interrupted";
// Whether `status` is a stop's: its kind, not its text, says so.
bool is_interrupted(const Status& status);

// The checks of a study, one at a time in the order the programs make
// them, each with the programs' text. A door that reports them at different
// moments (an option error before any file is read) calls them itself;
// count_visits and record_walks make them all again before walking.
// check_shift_size (movement/walk_checks.h, included here) is the first.
// The zero frame: the first non-zero border cell in row order, named as the
// matrix reader names it, by the line and field of `fitness_name`:
//   NAME line 3 field 1: "3" is on the border: the matrix needs a zero
//   frame, a first and last line and a first and last field of 0
Status check_frame(const density_study& study);
// Enough starts: "NAME holds 3 start positions, but -num_of_point asks for 5".
Status check_start_count(const density_study& study);
// With moves to take, every point's start lies on the grid:
// "NAME line 4: start position 7 9 lies outside the grid, whose x runs ...".
Status check_starts(const density_study& study);
// All of the above, then what only the library's doors can get wrong:
// sizes, pointers, the share, and a count of visits that fits 64 bits.
Status check_study(const density_study& study);

// The moves of each point, 0 when num_of_move is negative. This process's
// points are points_of_share(study) (movement/point_share.h), and it counts
// points x (moves + 1) visits.
int64_t moves_of_point(const density_study& study);

// Fills visits[0 .. rows * columns) with how often this process's points
// stood on each cell: each point's start once, then the cell after every
// move. `visits` is the caller's, aligned to 8 bytes; on an error its
// contents are unspecified. The counts add up to points x (moves + 1).
//
// Unless `final_counts` is null, it is filled too (rows * columns counts,
// the caller's, aligned to 8 bytes, not overlapping `visits`): how many of
// this process's points stand on each cell after their last move (on their
// start when they take none), adding up to the points. Each point is
// counted once, as its walk ends, so the walk's speed is the same.
Status count_visits(const density_study& study, const density_hooks& hooks, uint64_t* visits,
                    uint64_t* final_counts = nullptr);

// The same visits added to `visits`, allocated for rows x columns cells
// (visit_counts::allocate): 4 bytes a cell instead of 8, and the counts'
// pages are first touched by the walk, once the tables are built.
// `final_counts`, unless null, is filled as above (not added to).
Status count_visits(const density_study& study, const density_hooks& hooks, visit_counts* visits,
                    uint64_t* final_counts = nullptr);

// Fills positions[0 .. points x moves x 2) with the same walks: for the
// j-th point of this process and move m, positions[(j * moves + m) * 2] is
// the row and [.. + 1] the column, in interior coordinates as the
// trajectory files give them. Counting these positions and the starts
// gives exactly count_visits. The grid's coordinates must fit 32 bits.
Status record_walks(const density_study& study, const density_hooks& hooks, int32_t* positions);

// A seed from the operating system's cryptographic source (64 uniformly
// random bits), for a run given none.
Status random_seed(uint64_t* seed);

#endif  // RANDOM_MOVE_ENGINE_DENSITY_ENGINE_H_
