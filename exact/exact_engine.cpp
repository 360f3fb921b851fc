// The propagation: the start distribution, then passes of up to
// moves_per_pass moves each over tiles (exact/tile_pass.h). A tile's pass
// works on its reach box, grown by the pass's moves from its and its
// neighbours' boxes of the pass before; the tiles a box ever reaches, and
// their neighbours, have their tables built first. The passes then run on
// the pool's threads in the order of exact/tile_schedule.h while the
// calling thread polls the stop and reports progress. Two distributions
// take turns as a pass's input and output; when the caller wants the final
// distribution, its array is one of them, chosen so that the last pass
// ends in it.
#include "exact/exact_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cell_tables.h"
#include "exact/exact_memory.h"
#include "exact/exact_tuning.h"
#include "exact/reach_map.h"
#include "exact/still_fate.h"
#include "exact/tile_pass.h"
#include "exact/tile_schedule.h"
#include "movement/shift_table.h"
#include "movement/step_law.h"
#include "platform/fresh_pages.h"
#include "platform/parallel.h"
#include "platform/work_watch.h"

exact_tuning& exact_engine_tuning() {
  static exact_tuning tuning;
  return tuning;
}

namespace {

using clock_type = std::chrono::steady_clock;

// A tile's rows of slot counts and moves in flight then take about 220 KiB,
// under half of a core's second-level cache here.
constexpr int64_t kTileColumns = 256;
// Tiles a thread, about: enough that a thread slowed by other work on its
// CPU leaves the others tiles to go on with.
constexpr int64_t kTilesPerWorker = 4;
// Below this many cell-moves in all the calling thread works alone:
// handing the work to the pool would cost more than it saves.
constexpr double kCallingThreadWork = 1 << 20;
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

Status interrupted() { return Status::interrupted(std::string(kInterrupted)); }

// The calling thread's side of the hooks across all passes.
class watcher {
 public:
  watcher(const density_hooks& hooks, int64_t points, int64_t moves)
      : hooks_(hooks),
        points_(points),
        moves_(moves),
        last_poll_(clock_type::now()),
        last_progress_(last_poll_) {}

  // Polls the stop when it is due; true: stop.
  bool stop_due() {
    const auto now = clock_type::now();
    if (now - last_poll_ < kPoll) return false;
    last_poll_ = now;
    return hooks_.stop && hooks_.stop();
  }
  bool stop_now() {
    last_poll_ = clock_type::now();
    return hooks_.stop && hooks_.stop();
  }
  void progress_due(double moves_taken) {
    const auto now = clock_type::now();
    if (!hooks_.progress || now - last_progress_ < kProgressEvery) return;
    last_progress_ = now;
    hooks_.progress(progress_at(moves_taken));
  }
  void progress_end() {
    if (hooks_.progress) hooks_.progress(progress_at(static_cast<double>(moves_)));
  }

 private:
  density_progress progress_at(double moves_taken) const {
    density_progress p;
    p.points_total = points_;
    p.points_done = moves_taken >= static_cast<double>(moves_) ? points_ : 0;
    p.moves_total = static_cast<uint64_t>(points_) * static_cast<uint64_t>(moves_);
    p.moves_done = static_cast<uint64_t>(static_cast<double>(points_) * moves_taken);
    if (p.moves_done > p.moves_total) p.moves_done = p.moves_total;
    return p;
  }

  const density_hooks& hooks_;
  int64_t points_, moves_;
  clock_type::time_point last_poll_, last_progress_;
};

// Runs work(t) for t = 0 .. workers - 1 on the pool's threads while the
// calling thread polls the stop (setting `stop`, then calling on_stop())
// and reports progress at `taken()` moves, through the pool's one progress
// loop (platform/work_watch.h); returns whether the stop was asked for.
template <class Work, class Taken, class OnStop>
bool run_watched(int64_t workers, const Work& work, const Taken& taken, watcher& watch,
                 std::atomic<bool>& stop, const OnStop& on_stop) {
  bool stopped = false;  // on the calling thread only
  run_pieces_watched(workers, work, kPoll, [&] {
    if (stopped) return;
    if (watch.stop_now()) {
      stopped = true;
      stop.store(true, std::memory_order_relaxed);
      on_stop();
      return;
    }
    watch.progress_due(taken());
  });
  return stopped;
}

// Sets n doubles to 0 on up to `threads` threads.
void clear(double* values, int64_t n, int64_t threads) {
  constexpr int64_t kBlock = int64_t{1} << 17;
  const int64_t blocks = (n + kBlock - 1) / kBlock;
  run_pieces(blocks, std::max<int64_t>(1, std::min(threads, blocks)), [&](int64_t block) {
    const int64_t end = std::min(n, (block + 1) * kBlock);
    std::memset(values + block * kBlock, 0, static_cast<std::size_t>(end - block * kBlock) * 8);
  });
}

int64_t threads_of(const density_study& study) {
  return study.threads > 0 ? study.threads : usable_cpus();
}

// The start cell of this process's j-th point.
int64_t start_cell(const density_study& study, int64_t j) {
  const start_position& start = study.starts[study.first_point + j * study.point_stride];
  return (start.x + 1) * study.columns + start.y + 1;
}

bool on_frame(int64_t cell, const density_study& study) {
  const int64_t y = cell / study.columns, x = cell % study.columns;
  return y == 0 || x == 0 || y == study.rows - 1 || x == study.columns - 1;
}

// The tiles: kTileColumns wide, and as high as makes about kTilesPerWorker
// of them a thread.
reach_map tiles_for(const density_study& study, const exact_tuning& tuning, int64_t threads,
                    int per_pass) {
  const int64_t inner_rows = std::max<int64_t>(study.rows - 2, 1);
  const int64_t inner_columns = std::max<int64_t>(study.columns - 2, 1);
  const int64_t tile_columns = tuning.tile_columns > 0 ? tuning.tile_columns : kTileColumns;
  int64_t tile_rows = tuning.tile_rows;
  if (tile_rows <= 0) {
    const int64_t across = (inner_columns + tile_columns - 1) / tile_columns;
    const int64_t down = std::max<int64_t>(1, (kTilesPerWorker * threads + across - 1) / across);
    tile_rows = (inner_rows + down - 1) / down;
  }
  return reach_map(study.rows, study.columns, tile_rows, tile_columns, per_pass);
}

template <class End>
Status propagate_with(const density_study& study, const density_hooks& hooks,
                      const exact_deaths& fates, double* visits, double* final_distribution) {
  const exact_tuning& tuning = exact_engine_tuning();
  const int64_t rows = study.rows, columns = study.columns, cells = rows * columns;
  const int64_t points = points_of_share(study);
  const int64_t moves = moves_of_point(study);
  const int64_t threads = threads_of(study);
  const int per_pass = tuning.moves_per_pass > 0 ? tuning.moves_per_pass : kExactMovesPerPass;
  const int64_t passes = (moves + per_pass - 1) / per_pass;

  // The two distributions; `first` holds the start.
  fresh_doubles own_first, own_second;
  double* first = nullptr;
  double* second = nullptr;
  if (final_distribution != nullptr) {
    clear(final_distribution, cells, threads);
    if (!own_first.allocate(cells))
      return Status::out_of_memory("no memory for the distribution of " + std::to_string(cells) +
                                   " cells");
    first = passes % 2 == 0 ? final_distribution : own_first.data();
    second = passes % 2 == 0 ? own_first.data() : final_distribution;
  } else {
    if (!own_first.allocate(cells) || !own_second.allocate(cells)) {
      return Status::out_of_memory("no memory for the distributions of " + std::to_string(cells) +
                                   " cells");
    }
    first = own_first.data();
    second = own_second.data();
  }
  clear(visits, cells, threads);
  if (fates.deaths != nullptr) clear(fates.deaths, cells, threads);
  for (int64_t j = 0; j < points; ++j) first[start_cell(study, j)] += 1;

  reach_map reach = tiles_for(study, tuning, threads, per_pass);
  for (int64_t j = 0; j < points; ++j) {
    const int64_t cell = start_cell(study, j);
    visits[cell] = first[cell];
    if (on_frame(cell, study)) {
      second[cell] = first[cell];
    } else {
      reach.add_start(cell / columns, cell % columns);
    }
  }

  watcher watch(hooks, points, moves);
  const int64_t tiles = reach.tiles();
  const int64_t nx = reach.tile_grid_columns(), ny = reach.tile_grid_rows();
  const auto moves_of_pass = [&](int64_t p) {
    return static_cast<int>(std::min<int64_t>(per_pass, moves - p * per_pass));
  };

  // Where the mass goes over all passes, and the cell-moves worked on.
  // Once no box grows, none ever will.
  reach_map ahead = reach;
  double work = 0;
  {
    double work_of_pass = 0;
    int64_t p = 0;
    for (; p < passes; ++p) {
      const std::vector<cell_box> before = ahead.boxes();
      const int b = moves_of_pass(p);
      ahead.grow(b);
      work_of_pass = 0;
      for (const cell_box& box : ahead.boxes()) {
        if (box.empty()) continue;
        work_of_pass +=
            static_cast<double>(box.r1 - box.r0 + b) * static_cast<double>(box.c1 - box.c0 + b) * b;
      }
      work += work_of_pass;
      if (b == per_pass && ahead.boxes() == before) break;
    }
    if (p < passes) work += work_of_pass * static_cast<double>(passes - p - 1);
  }
  region_tables<End> tables;
  if (passes > 0) {
    Status built = build_reached_tables(reach, ahead.boxes(), per_pass, fitness_of(study),
                                        study.columns, study.shift_size, threads, &tables);
    if (!built.is_ok()) return built;
  }
  if (watch.stop_now()) return interrupted();

  double* const buffers[2] = {first, second};
  std::vector<cell_box> boxes[2] = {reach.boxes(), reach.boxes()};
  std::vector<tile_scratch> scratch(static_cast<std::size_t>(std::max<int64_t>(threads, 1)));
  const auto task = [&](int64_t k, int64_t p, tile_scratch& own) {
    if (tuning.before_task) tuning.before_task();
    const int b = moves_of_pass(p);
    const cell_box box = reach.grown(k, boxes[p % 2], b);
    boxes[(p + 1) % 2][static_cast<std::size_t>(k)] = box;
    if (box.empty()) return;
    pass_plan<End> plan;
    plan.tables = tables.data();
    plan.rows = rows;
    plan.columns = columns;
    plan.shift_size = study.shift_size;
    plan.in = buffers[p % 2];
    plan.out = buffers[(p + 1) % 2];
    plan.visits = visits;
    plan.mortality = fates.mortality;
    plan.deaths = fates.deaths;
    plan.moves = b;
    plan.avx2 = tuning.avx2;
    run_tile_pass(plan, box, tuning.kind, own);
  };
  tile_schedule schedule(ny, nx, tiles > 0 ? passes : 0);
  std::atomic<bool> stop{false};
  const double calling_thread_work =
      tuning.calling_thread_work >= 0 ? tuning.calling_thread_work : kCallingThreadWork;
  if (work <= calling_thread_work) {
    schedule.work([&](int64_t k, int64_t p) { task(k, p, scratch[0]); }, stop);
  } else {
    const int64_t workers = std::max<int64_t>(1, std::min(threads, tiles));
    const bool stopped = run_watched(
        workers,
        [&](int64_t t) {
          tile_scratch& own = scratch[static_cast<std::size_t>(t)];
          schedule.work([&](int64_t k, int64_t p) { task(k, p, own); }, stop);
        },
        [&] {
          return static_cast<double>(moves) * static_cast<double>(schedule.tasks_done()) /
                 static_cast<double>(std::max<int64_t>(schedule.tasks(), 1));
        },
        watch, stop, [&] { schedule.stop_waiting(); });
    if (stopped) return interrupted();
  }
  double* const in = tiles > 0 ? buffers[passes % 2] : first;

  // The frame's mass never moves: its visits are its start's, once a move
  // and once at the start. Points are counted in doubles exactly below 2^53.
  std::vector<int64_t> still;
  for (int64_t j = 0; j < points; ++j) {
    const int64_t cell = start_cell(study, j);
    if (on_frame(cell, study) || reach.tiles() == 0) still.push_back(cell);
  }
  std::sort(still.begin(), still.end());
  still.erase(std::unique(still.begin(), still.end()), still.end());
  for (const int64_t cell : still) {
    if (fates.mortality == nullptr) {
      visits[cell] = first[cell] * static_cast<double>(moves + 1);
    } else {
      const still_fate fate = fate_in_place(first[cell], fates.mortality[cell], moves);
      visits[cell] = fate.visits;
      if (fates.deaths != nullptr) fates.deaths[cell] = fate.deaths;
      in[cell] = fate.alive;
    }
  }
  if (final_distribution != nullptr && in != final_distribution) {
    // No interior and no pass: the start is the end.
    std::memcpy(final_distribution, in, static_cast<std::size_t>(cells) * sizeof(double));
  }
  watch.progress_end();
  return Status::ok();
}

}  // namespace

Status propagate_exact(const density_study& study, const density_hooks& hooks, double* visits,
                       double* final_distribution) {
  return propagate_exact(study, hooks, exact_deaths{}, visits, final_distribution);
}

Status propagate_exact(const density_study& study, const density_hooks& hooks,
                       const exact_deaths& fates, double* visits, double* final_distribution) {
  Status status = check_study(study);
  if (status.is_ok() && hooks.stop && hooks.stop()) status = interrupted();
  if (!status.is_ok()) return status;
  const int64_t cells = study.rows * study.columns;
  if (cells == 0) return Status::ok();
  if (visits == nullptr) return Status::error("no room for the visits");
  switch (end_width_for(study.shift_size)) {
    case end_width::k16:
      return propagate_with<uint16_t>(study, hooks, fates, visits, final_distribution);
    case end_width::k32:
      return propagate_with<uint32_t>(study, hooks, fates, visits, final_distribution);
    case end_width::k64:
      return propagate_with<uint64_t>(study, hooks, fates, visits, final_distribution);
  }
  return Status::ok();
}
