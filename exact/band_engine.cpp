// A band is a grid of its own: its worked rows, whose first and last row
// the tile passes (exact/tile_pass.h) take for frame and never write. The
// two distributions take turns as the passes' input and output, by the
// parity of the passes taken, and so do the tiles' boxes. In a round of
// several passes a pass after the first reads those rows from the other
// distribution, which holds an older value of them: no matter, since
// whatever an outermost halo row holds during a round, its error moves in
// a row a move and does not reach the own rows before the exchange.
//
// A start's mass reaches the band's interior rows no sooner than its
// distance d from them, in moves: it joins the reach in the first round
// that can bring it there (d at most the moves after that round), as a box
// on the interior row nearest to it, as wide as its mass can have spread by
// the round's start. The box then grows a cell a move, as the mass does, so
// that the boxes never miss a cell with mass (exact/reach_map.h).
#include "exact/band_engine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include "engine/cell_tables.h"
#include "exact/exact_memory.h"
#include "exact/exact_tuning.h"
#include "exact/reach_map.h"
#include "exact/still_fate.h"
#include "exact/tile_pass.h"
#include "exact/tile_schedule.h"
#include "platform/parallel.h"

std::vector<row_span> split_into_bands(int64_t rows, int64_t bands) {
  std::vector<row_span> out;
  const int64_t n = std::max<int64_t>(bands, 1);
  for (int64_t k = 0; k < n; ++k) out.push_back({rows * k / n, rows * (k + 1) / n});
  // More bands than rows: the rows go to the first bands, one each.
  if (rows < n) {
    for (int64_t k = 0; k < n; ++k)
      out[static_cast<std::size_t>(k)] = {std::min(k, rows), std::min(k + 1, rows)};
  }
  return out;
}

row_span worked_rows(const row_span& own, int64_t halo, int64_t rows) {
  if (own.rows() == 0) return {own.first, own.first};
  return {std::max<int64_t>(own.first - halo, 0), std::min(own.end + halo, rows)};
}

row_span fitness_rows(const row_span& own, int64_t halo, int64_t rows) {
  if (own.rows() == 0) return {own.first, own.first};
  return worked_rows(own, halo + 1, rows);
}

std::vector<halo_transfer> halo_transfers(const std::vector<row_span>& bands, int64_t halo,
                                          int64_t rows) {
  std::vector<halo_transfer> out;
  for (std::size_t to = 0; to < bands.size(); ++to) {
    const row_span worked = worked_rows(bands[to], halo, rows);
    for (std::size_t from = 0; from < bands.size(); ++from) {
      if (from == to) continue;
      const row_span cut{std::max(worked.first, bands[from].first),
                         std::min(worked.end, bands[from].end)};
      if (cut.rows() > 0) out.push_back({static_cast<int>(from), static_cast<int>(to), cut});
    }
  }
  return out;
}

namespace {

// Tiles a thread, about, as the one-grid engine cuts them.
constexpr int64_t kTileColumns = 256;
constexpr int64_t kTilesPerWorker = 4;
// Below this many cell-moves a round the calling thread works alone.
constexpr double kCallingThreadWork = 1 << 20;

Status interrupted() { return Status::interrupted(std::string(kInterrupted)); }

bool on_frame(int64_t row, int64_t column, int64_t rows, int64_t columns) {
  return row == 0 || column == 0 || row == rows - 1 || column == columns - 1;
}

}  // namespace

struct exact_band::state {
  virtual ~state() = default;
  virtual Status prepare(const density_study& study, const double* fitness) = 0;
  virtual Status advance(const density_hooks& hooks) = 0;

  row_span own, worked;
  int64_t halo = 1, rows = 0, columns = 0, moves = 0, done = 0;
  fresh_doubles dist[2];
  fresh_doubles visits;
  fresh_doubles chances;  // with mortality, of the worked rows
  fresh_doubles deaths;   // with mortality and with_deaths
  bool dying = false;
  bool deaths_wanted = false;
  const double* given_chances = nullptr;  // the caller's, read by prepare() alone
  int64_t passes = 0;  // taken so far: dist[passes % 2] is the current distribution
};

namespace {

// A start not on the frame, as the band's reach sees it.
struct pending_start {
  int64_t distance;  // moves before its mass can be on the band's interior rows
  int64_t row;       // the interior row of the band nearest to it, in the band
  int64_t column;
};

template <class End>
struct band_state final : exact_band::state {
  Status prepare(const density_study& study, const double* fitness) override;
  Status advance(const density_hooks& hooks) override;

  // The boxes of `starts` that can reach the interior in a round of
  // `moves` moves after `done`, added to `boxes`; next: the first not yet.
  void add_starts(int64_t done_moves, int64_t round, std::size_t* next,
                  std::vector<cell_box>* boxes) const;
  int64_t moves_of_pass(int64_t left) const { return std::min<int64_t>(per_pass, left); }

  int per_pass = 1;
  int64_t threads = 1;
  int64_t shift_size = 0;
  std::unique_ptr<reach_map> tiles;
  std::vector<pending_start> starts;
  std::size_t next_start = 0;
  std::vector<cell_box> boxes[2];
  region_tables<End> tables;
  // Cells of the band on the frame where points start, and their points:
  // their mass never moves.
  std::vector<std::pair<int64_t, double>> frame_starts;
  bool has_interior = false;
  std::vector<tile_scratch> scratch;  // a worker's each, kept from round to round
};

template <class End>
void band_state<End>::add_starts(int64_t done_moves, int64_t round, std::size_t* next,
                                 std::vector<cell_box>* into) const {
  for (; *next < starts.size() && starts[*next].distance <= done_moves + round; ++*next) {
    const pending_start& s = starts[*next];
    const cell_box box{s.row, s.row + 1, std::max<int64_t>(s.column - done_moves, 1),
                       std::min(s.column + done_moves + 1, columns - 1)};
    tiles->add_box(box, into);
  }
}

template <class End>
Status band_state<End>::prepare(const density_study& study, const double* fitness) {
  const exact_tuning& tuning = exact_engine_tuning();
  shift_size = study.shift_size;
  threads = study.threads > 0 ? study.threads : usable_cpus();
  per_pass = static_cast<int>(std::min<int64_t>(
      tuning.moves_per_pass > 0 ? tuning.moves_per_pass : kExactMovesPerPass, halo));
  const int64_t local_rows = worked.rows();
  const int64_t cells = local_rows * columns;
  if (!dist[0].allocate(cells) || !dist[1].allocate(cells) || !visits.allocate(cells) ||
      (dying && !chances.allocate(cells)) || (deaths_wanted && !deaths.allocate(cells))) {
    return Status::out_of_memory("no memory for the distributions of " + std::to_string(cells) +
                                 " cells");
  }
  if (dying) {
    std::memcpy(chances.data(), given_chances, static_cast<std::size_t>(cells) * sizeof(double));
  }
  has_interior = local_rows >= 3 && columns >= 3;
  const int64_t inner_rows = std::max<int64_t>(local_rows - 2, 1);
  const int64_t inner_columns = std::max<int64_t>(columns - 2, 1);
  const int64_t tile_columns = tuning.tile_columns > 0 ? tuning.tile_columns : kTileColumns;
  int64_t tile_rows = tuning.tile_rows;
  if (tile_rows <= 0) {
    const int64_t across = (inner_columns + tile_columns - 1) / tile_columns;
    const int64_t down = std::max<int64_t>(1, (kTilesPerWorker * threads + across - 1) / across);
    tile_rows = (inner_rows + down - 1) / down;
  }
  tiles = std::make_unique<reach_map>(local_rows, columns, tile_rows, tile_columns, per_pass);

  // The points on each cell at the start, the visits they make there, and
  // when each can reach the interior.
  const int64_t points = points_of_share(study);
  const int64_t lo = worked.first + 1, hi = worked.end - 2;  // interior rows, in the grid
  double* const first = dist[0].data();
  for (int64_t j = 0; j < points; ++j) {
    const start_position& p = study.starts[study.first_point + j * study.point_stride];
    const int64_t row = p.x + 1, column = p.y + 1;
    const bool frame = on_frame(row, column, rows, columns);
    if (row >= worked.first && row < worked.end) {
      first[(row - worked.first) * columns + column] += 1;
    }
    if (frame || !has_interior) continue;
    const int64_t distance = row < lo ? lo - row : row > hi ? row - hi : 0;
    starts.push_back({distance, std::clamp(row, lo, hi) - worked.first, column});
  }
  // Points that start on one cell join the reach together.
  const auto key = [](const pending_start& a) { return std::tuple(a.distance, a.row, a.column); };
  std::sort(starts.begin(), starts.end(),
            [&](const pending_start& a, const pending_start& b) { return key(a) < key(b); });
  starts.erase(
      std::unique(starts.begin(), starts.end(),
                  [&](const pending_start& a, const pending_start& b) { return key(a) == key(b); }),
      starts.end());
  for (int64_t j = 0; j < points; ++j) {
    const start_position& p = study.starts[study.first_point + j * study.point_stride];
    const int64_t row = p.x + 1, column = p.y + 1;
    if (row < worked.first || row >= worked.end) continue;
    const int64_t i = (row - worked.first) * columns + column;
    visits.data()[i] = first[i];
    if (on_frame(row, column, rows, columns) || !has_interior) {
      dist[1].data()[i] = first[i];
      frame_starts.emplace_back(i, first[i]);
    }
  }
  std::sort(frame_starts.begin(), frame_starts.end());
  frame_starts.erase(std::unique(frame_starts.begin(), frame_starts.end()), frame_starts.end());

  boxes[0].assign(static_cast<std::size_t>(tiles->tiles()), cell_box{});
  boxes[1] = boxes[0];
  if (!has_interior || moves == 0) return Status::ok();
  // Where the mass can go over all rounds, for the tables: once every
  // start is in and no box grows, none ever will.
  std::vector<cell_box> ahead = boxes[0];
  std::size_t next = 0;
  for (int64_t m = 0; m < moves;) {
    const int64_t round = std::min(halo, moves - m);
    add_starts(m, round, &next, &ahead);
    bool grew = false;
    for (int64_t left = round; left > 0;) {
      const int64_t b = moves_of_pass(left);
      std::vector<cell_box> grown(ahead.size());
      for (int64_t k = 0; k < tiles->tiles(); ++k)
        grown[static_cast<std::size_t>(k)] = tiles->grown(k, ahead, b);
      grew = grew || grown != ahead;
      ahead = std::move(grown);
      left -= b;
    }
    m += round;
    if (!grew && next == starts.size() && round == halo) break;
  }
  return build_reached_tables(*tiles, ahead, per_pass, fitness_view(fitness), columns, shift_size,
                              threads, &tables);
}

template <class End>
Status band_state<End>::advance(const density_hooks& hooks) {
  if (done >= moves) return Status::ok();
  if (hooks.stop && hooks.stop()) return interrupted();
  const int64_t round = std::min(halo, moves - done);
  if (has_interior) {
    const exact_tuning& tuning = exact_engine_tuning();
    add_starts(done, round, &next_start, &boxes[passes % 2]);

    const int64_t round_passes = (round + per_pass - 1) / per_pass;
    const int64_t p0 = passes;
    const auto moves_of = [&](int64_t p) {
      return static_cast<int>(moves_of_pass(round - (p - p0) * per_pass));
    };
    scratch.resize(static_cast<std::size_t>(std::max<int64_t>(threads, 1)));
    const auto task = [&](int64_t k, int64_t p, tile_scratch& own_scratch) {
      if (tuning.before_task) tuning.before_task();
      const int64_t at = p0 + p;
      const int b = moves_of(at);
      const cell_box box = tiles->grown(k, boxes[at % 2], b);
      boxes[(at + 1) % 2][static_cast<std::size_t>(k)] = box;
      if (box.empty()) return;
      pass_plan<End> plan;
      plan.tables = tables.data();
      plan.rows = worked.rows();
      plan.columns = columns;
      plan.shift_size = shift_size;
      plan.in = dist[at % 2].data();
      plan.out = dist[(at + 1) % 2].data();
      plan.visits = visits.data();
      plan.mortality = dying ? chances.data() : nullptr;
      plan.deaths = deaths.data();
      plan.moves = b;
      plan.avx2 = tuning.avx2;
      run_tile_pass(plan, box, tuning.kind, own_scratch);
    };
    tile_schedule schedule(tiles->tile_grid_rows(), tiles->tile_grid_columns(), round_passes);
    const std::atomic<bool> stop{false};
    double work = 0;
    for (const cell_box& box : boxes[passes % 2]) {
      if (!box.empty())
        work += static_cast<double>(box.r1 - box.r0 + 2 * round) *
                static_cast<double>(box.c1 - box.c0 + 2 * round) * static_cast<double>(round);
    }
    const double alone =
        tuning.calling_thread_work >= 0 ? tuning.calling_thread_work : kCallingThreadWork;
    const int64_t workers = std::max<int64_t>(1, std::min(threads, tiles->tiles()));
    if (work <= alone || workers == 1) {
      schedule.work([&](int64_t k, int64_t p) { task(k, p, scratch[0]); }, stop);
    } else {
      run_pieces(workers, workers, [&](int64_t t) {
        tile_scratch& own_scratch = scratch[static_cast<std::size_t>(t)];
        schedule.work([&](int64_t k, int64_t p) { task(k, p, own_scratch); }, stop);
      });
    }
    passes += round_passes;
  }
  done += round;
  if (done >= moves) {
    // The frame's mass never moves: its visits are its start's, once a
    // move and once at the start.
    for (const auto& [i, points] : frame_starts) {
      if (!dying) {
        visits.data()[i] = points * static_cast<double>(moves + 1);
        continue;
      }
      const still_fate fate = fate_in_place(points, chances.data()[i], moves);
      visits.data()[i] = fate.visits;
      if (deaths.data() != nullptr) deaths.data()[i] = fate.deaths;
      dist[passes % 2].data()[i] = fate.alive;
    }
  }
  return Status::ok();
}

}  // namespace

exact_band::exact_band() = default;
exact_band::~exact_band() = default;
exact_band::exact_band(exact_band&&) noexcept = default;
exact_band& exact_band::operator=(exact_band&&) noexcept = default;

Status exact_band::prepare(const density_study& study, const row_span& own, int64_t halo,
                           const double* fitness, const band_mortality& mortality) {
  if (halo < 1) return Status::error("the halo of a band must be 1 row or more");
  switch (end_width_for(study.shift_size)) {
    case end_width::k16: s_ = std::make_unique<band_state<uint16_t>>(); break;
    case end_width::k32: s_ = std::make_unique<band_state<uint32_t>>(); break;
    case end_width::k64: s_ = std::make_unique<band_state<uint64_t>>(); break;
  }
  s_->own = own;
  s_->rows = study.rows;
  s_->columns = study.columns;
  s_->halo = halo;
  s_->worked = worked_rows(own, halo, study.rows);
  s_->moves = moves_of_point(study);
  s_->dying = mortality.chances != nullptr;
  s_->deaths_wanted = s_->dying && mortality.with_deaths;
  s_->given_chances = mortality.chances;
  if (s_->worked.rows() == 0 || study.columns == 0) return Status::ok();
  const row_span read = fitness_rows(own, halo, study.rows);
  return s_->prepare(study, fitness + (s_->worked.first - read.first) * study.columns);
}

int64_t exact_band::moves_done() const { return s_->done; }
int64_t exact_band::moves() const { return s_->moves; }

Status exact_band::advance(const density_hooks& hooks) {
  if (s_->worked.rows() == 0 || s_->columns == 0) {
    s_->done = std::min(s_->moves, s_->done + s_->halo);
    return Status::ok();
  }
  return s_->advance(hooks);
}

const row_span& exact_band::own() const { return s_->own; }
const row_span& exact_band::worked() const { return s_->worked; }

double* exact_band::row(int64_t y) {
  return s_->dist[s_->passes % 2].data() + (y - s_->worked.first) * s_->columns;
}

const double* exact_band::visits_row(int64_t y) const {
  return s_->visits.data() + (y - s_->worked.first) * s_->columns;
}

const double* exact_band::deaths_row(int64_t y) const {
  if (s_->deaths.data() == nullptr) return nullptr;
  return s_->deaths.data() + (y - s_->worked.first) * s_->columns;
}
