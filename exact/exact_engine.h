// The exact engine: instead of sampling the points' walks, it propagates
// their distribution through the walk's own law, move by move, and gives
// the expected number of visits of every cell and the expected number of
// points on each cell after the last move, in float64 and without noise.
//
// The law is the walk's: a direction's chance in a cell is its number of
// slots in the cell's table of shift_size slots (the engine library's
// compact tables, built from build_shift_table) divided by shift_size; a
// point on a zero cell stays. The distribution at the start is the number
// of this process's points starting on each cell. How each cell's value
// after a move is summed is fixed (exact/tile_pass.h), so the results are
// the same bytes on any number of threads.
//
// The cost is the cells the mass can have reached times the moves: only
// those cells are worked on, in tiles, several moves to a pass through the
// cache.
//
// Errors are Status values; nothing here ends or signals the process.
// Calls on different threads may run at the same time (a call beside
// another runs on threads of its own, platform/parallel.h).
#ifndef RANDOM_MOVE_EXACT_EXACT_ENGINE_H_
#define RANDOM_MOVE_EXACT_EXACT_ENGINE_H_

#include "base/status.h"
#include "engine/density_engine.h"

// Fills visits[0 .. rows * columns) with the expected visits of each cell
// by this process's points (each point's start cell once, then the cell
// after every move), and, unless final_distribution is null,
// final_distribution[0 .. rows * columns) with the expected points on each
// cell after the last move. The study is that of count_visits (its checks
// and texts, its share of points); its seed is not used. The hooks are
// count_visits' too: the stop is polled at least 10 times a second, and the
// progress counts moves as points x moves taken. Both arrays are the
// caller's, 8-byte aligned, and must not overlap; on an error their
// contents are unspecified.
//
// Memory: the tables (16 bytes a cell up to shift_size 65535, 32 up to
// 2^32 - 1, 64 beyond) of the cells the mass can reach, and one array of
// doubles a cell (two when final_distribution is null), besides a few
// hundred kilobytes a thread.
Status propagate_exact(const density_study& study, const density_hooks& hooks, double* visits,
                       double* final_distribution);

// What the propagation with mortality adds (exact/exact_fates.h, which
// checks the chances and is the door to it): every cell's chance of death,
// rows x columns values in [0, 1], and, unless null, the array to fill
// with every cell's expected deaths (the caller's, 8-byte aligned, not
// overlapping the others).
struct exact_deaths {
  const double* mortality = nullptr;
  double* deaths = nullptr;
};

// propagate_exact with deaths: after each move the mass arriving on a cell
// is counted as its visits, then loses its chance p of itself to the
// cell's deaths (exact/tile_pass.h's law). Memory: besides
// propagate_exact's, the chances and deaths, the caller's.
Status propagate_exact(const density_study& study, const density_hooks& hooks,
                       const exact_deaths& fates, double* visits, double* final_distribution);

#endif  // RANDOM_MOVE_EXACT_EXACT_ENGINE_H_
