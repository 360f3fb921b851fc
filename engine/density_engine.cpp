// The engine's checks and its two walks, counting and recording, over the
// group walk of engine/group_walk.h with no fates.
#include "engine/density_engine.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "base/quote.h"
#include "engine/cell_tables.h"
#include "engine/engine_tuning.h"
#include "engine/group_walk.h"
#include "engine/visit_counts.h"
#include "grid/grid.h"
#include "movement/walk_checks.h"
#include "platform/crypto_random.h"

namespace {

// Shortest text that reads back as the same double.
std::string shortest_text(double value) {
  // The shortest form of a double takes at most 24 characters, as in "-2.2250738585072014e-308",
  // so to_chars cannot run out of room here.
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

using group_walk::cells_of;

}  // namespace

// One instance serves the whole process. The reference is mutable, and cell_table::build reads
// band_cells through it at each banded build, so a change affects later builds.
engine_tuning& density_engine_tuning() {
  static engine_tuning tuning;
  return tuning;
}

bool is_interrupted(const Status& status) { return status.kind() == status_kind::kInterrupted; }

// Reads the first and last row whole and just the two end cells of the rows between: at width 7 an
// inner row goes from column 0 to 6 and then to 7, which ends it. The test for column w - 1 in the
// step is what ends the loop; without it the column would stay at w - 1 forever. A NaN on the
// border is not equal to 0 and is reported, while -0 passes. The first offender in row order is
// named, counted from 1.
Status check_frame(const density_study& study) {
  const int64_t rows = study.rows, w = study.columns;
  for (int64_t row = 0; row < rows; ++row) {
    const bool whole_row = row == 0 || row == rows - 1;
    for (int64_t column = 0; column < w;
         column = whole_row || column == w - 1 ? column + 1 : w - 1) {
      const int64_t i = row * w + column;
      const double value = value_at(fitness_of(study), i);
      if (value == 0) continue;
      return Status::error(std::string(study.fitness_name) + " line " + std::to_string(row + 1) +
                           " field " + std::to_string(column + 1) + ": " +
                           quote(shortest_text(value)) +
                           " is on the border: the matrix needs a zero frame, a first and last "
                           "line and a first and last field of 0");
    }
  }
  return Status::ok();
}

Status check_start_count(const density_study& study) {
  return check_start_count(study.starts_name, study.start_count, study.num_of_point);
}

// A negative num_of_point is taken as no starts. The length handed on is num_of_point and not
// start_count, which is why check_study compares the two counts first.
Status check_starts(const density_study& study) {
  // Unlike random_move, which never reads the start of a point without
  // moves, the count includes every start: it must lie on the grid even
  // when the points take no moves.
  return check_starts_on_grid(study.starts_name, study.starts,
                              std::max<int64_t>(study.num_of_point, 0), study.rows, study.columns);
}

// The study points into the caller's arrays, so they must stay alive while it is used. Each start
// becomes one point; the number of moves, the shift size and the other fields keep their defaults
// until the caller sets them.
density_study study_of(const double* fitness, grid_shape shape,
                       std::span<const start_position> starts) {
  density_study study;
  study.fitness = fitness;
  study.rows = shape.rows;
  study.columns = shape.columns;
  study.starts = starts.data();
  study.start_count = static_cast<int64_t>(starts.size());
  study.num_of_point = study.start_count;
  return study;
}

// Leaves the plain double pointer null and carries the values in typed alone. Code that reads a
// study's values should go through fitness_of, as the checks here do, and not through either
// field.
density_study study_of(fitness_view fitness, grid_shape shape,
                       std::span<const start_position> starts) {
  density_study study = study_of(static_cast<const double*>(nullptr), shape, starts);
  study.typed = fitness;
  return study;
}

// Clamping at 0 also keeps the casts to unsigned in check_study and record_walks from turning a
// negative count into a huge one.
int64_t moves_of_point(const density_study& study) {
  return std::max<int64_t>(study.num_of_move, 0);
}

// The order matters: the shape and the pointers are settled before check_frame and check_starts
// read through them, and the first fault found is the one returned.
Status check_study(const density_study& study) {
  int64_t cells = 0;
  // The product must fit before anything indexes by row * columns + column: 2^32 rows by 2^32
  // columns would wrap around. A grid with no cells passes, and then needs no fitness values
  // either.
  if (study.rows < 0 || study.columns < 0 ||
      __builtin_mul_overflow(study.rows, study.columns, &cells)) {
    return Status::error("a grid of " + std::to_string(study.rows) + " rows by " +
                         std::to_string(study.columns) + " columns");
  }
  if (cells > 0 && fitness_of(study).data == nullptr) return Status::error("no fitness values");
  if (study.start_count < 0 || (study.start_count > 0 && study.starts == nullptr)) {
    return Status::error("no start positions");
  }
  // A thread count of 0 is accepted here; only a negative one is refused.
  if (study.first_point < 0 || study.point_stride < 1 || study.threads < 0) {
    return Status::error("a share of points from " + std::to_string(study.first_point) + " by " +
                         std::to_string(study.point_stride) + " on " +
                         std::to_string(study.threads) + " threads");
  }
  Status status = check_shift_size(study.num_of_move, study.shift_size);
  if (status.is_ok()) status = check_frame(study);
  if (status.is_ok()) status = check_start_count(study);
  if (status.is_ok()) status = check_starts(study);
  if (!status.is_ok()) return status;
  // Every visit is counted in 64 bits, and so is their sum.
  uint64_t visits = 0;
  // Each point is allowed one visit more than its moves, for its start: 5 points of 2000 moves
  // make 5 * 2001 = 10005 visits. With this bound no single cell's 64-bit count can overflow
  // within a run, even if every visit falls on it.
  if (__builtin_mul_overflow(static_cast<uint64_t>(points_of_share(study)),
                             static_cast<uint64_t>(moves_of_point(study)) + 1, &visits)) {
    return Status::error(std::to_string(points_of_share(study)) + " points of " +
                         std::to_string(moves_of_point(study)) +
                         " moves make more visits than 64 bits count");
  }
  return Status::ok();
}

Status random_seed(uint64_t* seed) { return random_u64(seed); }

namespace {

using namespace group_walk;

// Counts into the caller's 64-bit counts, which start from 0, or adds to
// 32-bit counts.
void prepare_counts(wide_target target, int64_t cells, int64_t workers, bool) {
  clear_counts(target.visits, cells, workers);
}
void prepare_counts(compact_target target, int64_t, int64_t, bool huge_pages) {
  if (huge_pages) target.counts->advise_huge_pages();
}

// Plans the walk, builds the tables, prepares the counts and then walks. plan_walk comes first
// because the later steps read the state it fills. If the tables cannot be built, visits has not
// been touched yet, but final_counts has already been cleared.
template <class End, class Target>
Status count_with(const density_study& study, const density_hooks& hooks, Target visits,
                  uint64_t* final_counts) {
  const int64_t cells = cells_of(study);
  walk_state state;
  const int64_t workers = plan_walk(state, study);
  if (final_counts != nullptr) {
    clear_counts(final_counts, cells, workers);
    state.final_counts = final_counts;
  }
  cell_table<End> table;
  // Points without moves never look up a table, so none is built and data() stays null. The walk
  // still runs, and the hook is still told that all the fitness values are finished with, as a
  // build would have done.
  if (state.moves > 0) {
    Status built = build_tables(study, hooks, state, workers, &table);
    if (!built.is_ok()) return built;
  } else if (hooks.fitness_done) {
    hooks.fitness_done(cells);
  }
  prepare_counts(visits, cells, workers, on_huge_pages(state, cells));
  const cell_ends<End>* tables = table.data();

  // One no_fates object is handed out for every index, so it is shared by all workers. It lives on
  // this stack frame, which lasts until count_walk returns.
  no_fates plain;
  return count_walk<End, no_fates>(state, workers, hooks, tables, visits,
                                   [&](int64_t) -> no_fates& { return plain; });
}

template <class End>
Status record_with(const density_study& study, const density_hooks& hooks, int32_t* positions) {
  walk_state state;
  const int64_t workers = plan_walk(state, study);
  // With no moves or no points there is nothing to record, so unlike count_with this returns
  // before the walk. The hook still hears that the fitness values are no longer needed.
  if (state.moves == 0 || state.points == 0) {
    if (hooks.fitness_done) hooks.fitness_done(cells_of(study));
    return Status::ok();
  }
  cell_table<End> table;
  Status built = build_tables(study, hooks, state, workers, &table);
  if (!built.is_ok()) return built;
  const cell_ends<End>* tables = table.data();
  no_fates plain;
  return run_walk(state, workers, hooks, [&](int64_t t) {
    // The tables and the fates object are shared between workers, while each t reports through its
    // own progress entry. Every group gets its own sink over the one positions array.
    run_worker<End>(
        state, tables, state.progress[t],
        [&](const int64_t* js, int) {
          return positions_sink{positions, js, state.moves, study.columns};
        },
        [](uint64_t) {}, plain);
  });
}

// Asks once before any table is allocated, so a stop that is already set costs no work. An empty
// stop hook never interrupts.
Status first_stop(const density_hooks& hooks) {
  if (hooks.stop && hooks.stop()) return Status::interrupted(std::string(kInterrupted));
  return Status::ok();
}

}  // namespace

Status count_visits(const density_study& study, const density_hooks& hooks, uint64_t* visits,
                    uint64_t* final_counts) {
  Status status = check_study(study);
  if (status.is_ok()) status = first_stop(hooks);
  if (!status.is_ok()) return status;
  if (cells_of(study) > 0 && visits == nullptr) return Status::error("no room for the visits");
  // Both arrays are cleared and then counted into, so sharing one would mix the final cells with
  // the visits.
  if (final_counts != nullptr && final_counts == visits) {
    return Status::error("the final counts and the visits share one array");
  }
  const wide_target target{visits};
  // The shift size picks the integer type of the tables: 65535 still fits 16-bit sums, 65536 takes
  // 32-bit ones.
  switch (end_width_for(study.shift_size)) {
    case end_width::k16: return count_with<uint16_t>(study, hooks, target, final_counts);
    case end_width::k32: return count_with<uint32_t>(study, hooks, target, final_counts);
    case end_width::k64: return count_with<uint64_t>(study, hooks, target, final_counts);
  }
  return Status::ok();
}

Status count_visits(const density_study& study, const density_hooks& hooks, visit_counts* visits,
                    uint64_t* final_counts) {
  Status status = check_study(study);
  if (status.is_ok()) status = first_stop(hooks);
  if (!status.is_ok()) return status;
  // A visit_counts knows its size, so it is compared with the grid before anything is written.
  // Repeated calls add up in it, whereas final_counts starts from 0 at each call.
  if (visits == nullptr || visits->cells() != cells_of(study)) {
    return Status::error("no room for the visits of " + std::to_string(cells_of(study)) + " cells");
  }
  const compact_target target{visits};
  switch (end_width_for(study.shift_size)) {
    case end_width::k16: return count_with<uint16_t>(study, hooks, target, final_counts);
    case end_width::k32: return count_with<uint32_t>(study, hooks, target, final_counts);
    case end_width::k64: return count_with<uint64_t>(study, hooks, target, final_counts);
  }
  return Status::ok();
}

Status record_walks(const density_study& study, const density_hooks& hooks, int32_t* positions) {
  Status status = check_study(study);
  if (status.is_ok()) status = first_stop(hooks);
  if (!status.is_ok()) return status;
  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
  // Coordinates are recorded as int32_t, so a larger grid is refused here even though count_visits
  // would take it.
  if (study.rows > kMax32 || study.columns > kMax32) {
    return Status::error("a grid of " + std::to_string(study.rows) + " rows by " +
                         std::to_string(study.columns) + " columns has coordinates beyond 32 bits");
  }
  uint64_t values = 0;
  // Two values are stored a move and none for the start: 3 points of 4 moves need 24. The limit of
  // a quarter of the int64_t range keeps the size in bytes, at 4 bytes a value, within int64_t as
  // well.
  if (__builtin_mul_overflow(static_cast<uint64_t>(points_of_share(study)),
                             static_cast<uint64_t>(moves_of_point(study)) * 2, &values) ||
      values > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 4)) {
    return Status::out_of_memory(std::to_string(points_of_share(study)) + " points of " +
                                 std::to_string(moves_of_point(study)) +
                                 " moves have more positions than memory holds");
  }
  // A null array is fine when there is nothing to record, which record_with handles before it
  // makes a sink.
  if (values > 0 && positions == nullptr) return Status::error("no room for the positions");
  switch (end_width_for(study.shift_size)) {
    case end_width::k16: return record_with<uint16_t>(study, hooks, positions);
    case end_width::k32: return record_with<uint32_t>(study, hooks, positions);
    case end_width::k64: return record_with<uint64_t>(study, hooks, positions);
  }
  return Status::ok();
}
