// The exact propagation split into bands of whole rows, for processes that
// each hold only a part of the landscape (random_move_density_mpi -exact).
// A band owns rows [first, end) of the grid and works on them and on a halo
// of `halo` rows above and below (within the grid). It takes the moves in
// rounds of at most `halo` moves; between two rounds the halo rows are
// overwritten with their owners' rows (the exchange, which the caller
// makes: in memory, or over MPI in mpi/exact_bands.h).
//
// Why that is exact: during a round the band's outermost halo rows, where
// they are not the grid's frame, are not moved, as the one-grid engine
// does not move the frame; the error that this makes moves inwards one row
// a move, so after at most `halo` moves it has reached the halo's
// innermost row but not the band's own rows. Every own cell's value
// is then summed from the same tables and the same values, in the same
// fixed order (exact/tile_pass.h), as propagate_exact sums it: the same
// bits, whatever the bands, the halo and the threads.
//
// Only cells the mass can have reached are worked on: a start whose mass
// cannot have come within the band's rows yet is not in its reach until a
// round in which it can (exact/reach_map.h's boxes, grown a cell a move).
//
// With mortality (exact/exact_fates.h's law) each cell's chance of death
// is the cell's alone, so the same holds: the band takes the chances of its
// worked rows and gives, besides the visits, the deaths of its own rows.
//
// Memory of a band of R worked rows (own and halo) and C columns: the
// tables of the cells the mass can reach (16 bytes a cell up to shift_size
// 65535), two distributions and the visits (8 bytes a cell each), with
// mortality the chances and the deaths (8 bytes a cell each), besides a
// few hundred kilobytes a thread. The fitness values and the chances are
// read by prepare() alone: the caller may free them once it returns.
//
// Not thread-safe: one thread calls a band's functions (advance() runs its
// passes on threads of its own); different bands may run at once.
#ifndef RANDOM_MOVE_EXACT_BAND_ENGINE_H_
#define RANDOM_MOVE_EXACT_BAND_ENGINE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "base/status.h"
#include "engine/density_engine.h"

// Rows [first, end) of the grid.
struct row_span {
  int64_t first = 0, end = 0;
  int64_t rows() const { return end > first ? end - first : 0; }
  bool operator==(const row_span&) const = default;
};

// The grid's rows cut into `bands` bands of near-equal rows, in order; when
// there are more bands than rows, the last ones have none.
std::vector<row_span> split_into_bands(int64_t rows, int64_t bands);

// The rows a band works on: its own and `halo` on each side, within the
// grid's `rows` (none for a band of none).
row_span worked_rows(const row_span& own, int64_t halo, int64_t rows);

// The rows of fitness values a band reads: its worked rows and one more on
// each side, within the grid (the tables of a cell read its neighbours').
row_span fitness_rows(const row_span& own, int64_t halo, int64_t rows);

// What one band sends another after each round: the rows of its own that
// lie in the other's halo.
struct halo_transfer {
  int from = 0;  // the band that owns the rows
  int to = 0;    // the band whose halo they are
  row_span rows;
};

// Every transfer among `bands` with `halo`, in order of `to`, then of the
// rows: a band's halo rows come each from the one band that owns it.
std::vector<halo_transfer> halo_transfers(const std::vector<row_span>& bands, int64_t halo,
                                          int64_t rows);

// A band's chances of death, for the propagation with mortality.
struct band_mortality {
  // The chances in [0, 1] (unchecked) of the grid's rows worked_rows(own,
  // halo, rows), row by row; null: no deaths.
  const double* chances = nullptr;
  // Whether to keep the expected deaths of each cell (deaths_row).
  bool with_deaths = false;
};

class exact_band {
 public:
  exact_band();
  ~exact_band();
  exact_band(exact_band&&) noexcept;
  exact_band& operator=(exact_band&&) noexcept;

  // Sets the band up for `study` (the whole grid's shape, its starts, its
  // share of the points, moves, shift_size and threads; study.fitness is
  // not read and may be null, but check_study must hold of the study with
  // the grid's fitness), owning rows `own` with `halo` rows (1 or more) of
  // halo; `fitness` holds the grid's rows fitness_rows(own, halo, rows),
  // row by row; `mortality` its chances of death, if any. Builds the tables
  // the band's passes read. Errors: a lack of memory, an invalid halo.
  Status prepare(const density_study& study, const row_span& own, int64_t halo,
                 const double* fitness, const band_mortality& mortality = {});

  // Moves taken so far, and in all.
  int64_t moves_done() const;
  int64_t moves() const;
  bool finished() const { return moves_done() >= moves(); }

  // The next round: min(halo, moves left) moves. Before it (after the
  // first) the halo rows must hold their owners' rows of the distribution
  // after moves_done() moves. Polls hooks.stop at the round's start: a
  // stop returns an interrupted Status. Afterwards the own rows are right and
  // the halo rows stale.
  Status advance(const density_hooks& hooks);

  const row_span& own() const;
  const row_span& worked() const;
  // Row y of the grid (within worked()) of the distribution after
  // moves_done() moves: the exchange writes the halo rows here. Once
  // finished(), the own rows are the distribution after the last move.
  double* row(int64_t y);
  // Row y (within own()) of the expected visits; complete once finished().
  const double* visits_row(int64_t y) const;
  // Row y (within own()) of the expected deaths, with mortality and
  // with_deaths; complete once finished().
  const double* deaths_row(int64_t y) const;

  // The band's workings, of exact/band_engine.cpp alone.
  struct state;

 private:
  std::unique_ptr<state> s_;
};

#endif  // RANDOM_MOVE_EXACT_BAND_ENGINE_H_
