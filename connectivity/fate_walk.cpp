// The walk with fates. It is the engine's walk (engine/density_engine.cpp)
// over the same tables and streams, in groups of points that move together
// so that one point's memory latency hides behind the others' moves, with
// one more 16-byte record a cell, its fate: the patch id and the death
// threshold. Where the engine counts the cell a point stands on before it
// moves, this walk also settles the point's arrival there, whose fate
// record was fetched with the cell's table a group's moves before: the link
// it makes, then the death draw. The stream order is the law's (the slot of
// move m, the death draw of move m, the slot of move m + 1), since nothing
// else is drawn between.
//
// Which of the two a walk needs is a template parameter, so that each walk
// runs only its own work; a dead point leaves its group at once (the last
// point takes its place), so the group's later moves are those of the
// living. Visits go into each worker's own 16-bit counts where all of them
// fit the budget, else into the result with atomic additions; deaths and
// final counts, one a point at most, always into the result.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/quote.h"
#include "connectivity/fates.h"
#include "engine/cell_tables.h"
#include "engine/engine_tuning.h"
#include "engine/point_stream.h"
#include "grid/layer_reader.h"
#include "platform/fresh_pages.h"
#include "platform/parallel.h"
#include "platform/work_watch.h"

namespace {

int64_t cells_of(const density_study& study) { return study.rows * study.columns; }

bool on_frame(const density_study& study, int64_t cell) {
  const int64_t row = cell / study.columns, column = cell % study.columns;
  return row == 0 || column == 0 || row == study.rows - 1 || column == study.columns - 1;
}

std::string shortest_text(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

Status check_patches(const density_study& study, const int32_t* patches, std::string_view name) {
  const int64_t cells = cells_of(study);
  if (cells > 0 && patches == nullptr) return Status::error("no patch ids");
  for (int64_t i = 0; i < cells; ++i) {
    const int32_t id = patches[i];
    if (id == 0) continue;
    const int64_t row = i / study.columns, column = i % study.columns;
    if (id < 0)
      return Status::error(cell_place(name, row, column) + patch_id_fault(std::to_string(id)));
    if (on_frame(study, i)) {
      return Status::error(cell_place(name, row, column) + patch_frame_fault(std::to_string(id)));
    }
  }
  return Status::ok();
}

Status check_mortality(const density_study& study, const double* mortality, std::string_view name) {
  const int64_t cells = cells_of(study);
  if (cells > 0 && mortality == nullptr) return Status::error("no chances of death");
  for (int64_t i = 0; i < cells; ++i) {
    const double p = mortality[i];
    if (p >= 0 && p <= 1) continue;
    return Status::error(cell_place(name, i / study.columns, i % study.columns) +
                         chance_fault(shortest_text(p)));
  }
  return Status::ok();
}

namespace {

constexpr int kGroupCapacity = 256;
constexpr int64_t kChunkMoves = 1024;
constexpr uint64_t kOwnCountsBudget = uint64_t{64} << 20;
constexpr uint64_t kNarrowBound = std::numeric_limits<uint32_t>::max();

// A cell's fate: its patch, and whether a point that arrives there takes a
// death draw (`draws`) and dies below `threshold` = floor(p x 2^64), or
// whatever the draw (`certain`, p = 1, whose 2^64 no 64-bit word holds).
struct alignas(16) fate_cell {
  uint64_t threshold = 0;
  int32_t patch = 0;
  uint16_t draws = 0;
  uint16_t certain = 0;
};

// A cell's table and its fate in one record, so that one fetch brings both:
// 32 bytes (half a cache line) for the 16-bit sums.
template <class End>
struct alignas(sizeof(cell_ends<End>) + sizeof(fate_cell) <= 32 ? 32 : 64) fate_entry {
  cell_ends<End> ends;
  fate_cell fate;
};
static_assert(sizeof(fate_entry<uint16_t>) == 32 && sizeof(fate_entry<uint32_t>) == 64);

// The next 64 bits of a stream read as 32-bit words, low then high: two
// next_word calls in one, with one output taken either way.
// The points of a group read their streams in step (a rejected slot, one
// in millions of draws, aside), so the branch on the half-read state is
// the same for all of them and well predicted.
inline uint64_t next_two_words(point_words& w) {
  const uint64_t x = next_output(w.stream);
  if (!w.high_unread) return x;
  const uint64_t word = uint64_t{w.high} | x << 32;
  w.high = static_cast<uint32_t>(x >> 32);
  return word;
}

// floor(p x 2^64) for 0 <= p < 1: exact, and below 2^64.
uint64_t threshold_of(double p) { return static_cast<uint64_t>(std::ldexp(p, 64)); }

struct fate_walker {
  point_words words;
  int64_t cell;
  int32_t source;
  int32_t patch;  // the patch of the cell it stands on
  int slot;       // its list of patches reached
};

void add_atomic(uint64_t* counts, int64_t cell, uint64_t amount) {
  std::atomic_ref<uint64_t>(counts[cell]).fetch_add(amount, std::memory_order_relaxed);
}

// Visits into the worker's own 16-bit counts, whose wraps pass 2^16 on.
struct own_sink {
  uint16_t* counts;
  uint64_t* visits;
  void count(int64_t cell) {
    if (++counts[cell] == 0) [[unlikely]]
      add_atomic(visits, cell, uint64_t{1} << 16);
  }
  void prefetch(int64_t cell) { __builtin_prefetch(counts + cell, 1); }
};
struct shared_sink {
  uint64_t* visits;
  void count(int64_t cell) { add_atomic(visits, cell, 1); }
  void prefetch(int64_t cell) { __builtin_prefetch(visits + cell, 1); }
};

// What one worker keeps besides its visits.
struct worker_fates {
  uint64_t* deaths = nullptr;
  uint64_t* final_counts = nullptr;
  link_counts links;
  uint64_t alive = 0;
  std::vector<int32_t> reached[kGroupCapacity];

  [[gnu::noinline]] void arrive(fate_walker& w, int32_t patch, int64_t move) {
    std::vector<int32_t>& list = reached[w.slot];
    if (std::find(list.begin(), list.end(), patch) != list.end()) return;
    list.push_back(patch);
    links.add_arrival(w.source, patch, move);
  }
  void die(int64_t cell) {
    if (deaths != nullptr) add_atomic(deaths, cell, 1);
  }
};

// The arrival of `w` on `here` by move number `move`: its link, then its
// death draw. False when it died there.
template <bool Dies, bool Links>
inline bool settle(fate_walker& w, point_words& words, const fate_cell& fate, int64_t here,
                   int64_t move, worker_fates& mine) {
  if constexpr (Links) {
    if (fate.patch != w.patch) [[unlikely]] {
      w.patch = fate.patch;
      if (fate.patch != 0 && fate.patch != w.source) mine.arrive(w, fate.patch, move);
    }
  }
  if constexpr (Dies) {
    if (fate.draws != 0) {
      const uint64_t x = next_two_words(words);
      // One branch for both ways to die.
      if ((x < fate.threshold) | (fate.certain != 0)) {
        mine.die(here);
        return false;
      }
    }
  }
  return true;
}

// Moves first_move to first_move + moves - 1 (from 0) of the group's *n
// living points.
template <class End, bool Dies, bool Links, class Draw, class Sink>
[[gnu::hot]] void walk_fate_group(const fate_entry<End>* entries, const step_offsets& steps,
                                  fate_walker* group, int* n, int64_t first_move, int64_t moves,
                                  const Draw draw, Sink& sink, worker_fates& mine) {
  int living = *n;
  for (int64_t m = first_move; m < first_move + moves && living > 0; ++m) {
    // The first move follows no arrival.
    const bool settles = m > 0;
    for (int g = 0; g < living;) {
      fate_walker& w = group[g];
      const int64_t here = w.cell;
      sink.count(here);
      const fate_entry<End>& entry = entries[here];
      // The stream in registers through both draws.
      point_words words = w.words;
      if (settles && !settle<Dies, Links>(w, words, entry.fate, here, m, mine)) [[unlikely]] {
        group[g] = group[--living];
        continue;
      }
      const uint64_t r = draw(words);
      w.words = words;
      const int64_t cell = here + steps.by_passed[sums_passed(entry.ends, r)];
      w.cell = cell;
      __builtin_prefetch(entries + cell);
      if constexpr (sizeof(fate_entry<End>) > 64) __builtin_prefetch(&entries[cell].fate);
      sink.prefetch(cell);
      ++g;
    }
  }
  *n = living;
}

struct alignas(64) worker_progress {
  std::atomic<uint64_t> moves{0};
};

struct fate_walk {
  const density_study* study = nullptr;
  const int32_t* patches = nullptr;  // the layer's, for the sources
  int64_t points = 0;
  int64_t moves = 0;
  int64_t group_size = 1;
  int64_t groups = 0;
  std::vector<int64_t> order;
  std::atomic<int64_t> next_group{0};
  std::atomic<int64_t> points_done{0};
  std::atomic<bool> stop{false};
  std::unique_ptr<worker_progress[]> progress;
};

int64_t start_cell(const density_study& study, int64_t j) {
  const start_position& start = study.starts[point_of_share(study, j)];
  return (start.x + 1) * study.columns + start.y + 1;
}

template <class End, bool Dies, bool Links, class Sink>
void run_fate_worker(fate_walk& walk, const fate_entry<End>* entries, worker_progress& progress,
                     Sink sink, worker_fates& mine) {
  const density_study& study = *walk.study;
  const step_offsets steps = steps_for_width(study.columns);
  const auto bound = static_cast<uint64_t>(std::max<int64_t>(study.shift_size, 1));
  const narrow_draw narrow(std::min(bound, kNarrowBound));
  const wide_draw wide(bound);
  fate_walker group[kGroupCapacity];
  for (;;) {
    if (walk.stop.load(std::memory_order_relaxed)) return;
    const int64_t k = walk.next_group.fetch_add(1);
    if (k >= walk.groups) return;
    const int64_t first = k * walk.group_size;
    const int count = static_cast<int>(std::min(walk.group_size, walk.points - first));
    const int64_t* js = walk.order.data() + first;
    for (int g = 0; g < count; ++g) {
      fate_walker& w = group[g];
      w.words = point_words{stream_of_point(study.seed, point_of_share(study, js[g]))};
      w.cell = start_cell(study, js[g]);
      w.source = walk.patches != nullptr ? walk.patches[w.cell] : 0;
      w.patch = w.source;
      w.slot = g;
      if constexpr (Links) {
        mine.reached[g].clear();
        mine.links.add_started(w.source, 1);
      }
    }
    int n = count;
    for (int64_t done = 0; done < walk.moves;) {
      if (walk.stop.load(std::memory_order_relaxed)) return;
      const int64_t moves = std::min(kChunkMoves, walk.moves - done);
      if (n > 0) {
        if (bound <= kNarrowBound) {
          walk_fate_group<End, Dies, Links>(entries, steps, group, &n, done, moves, narrow, sink,
                                            mine);
        } else {
          walk_fate_group<End, Dies, Links>(entries, steps, group, &n, done, moves, wide, sink,
                                            mine);
        }
      }
      done += moves;
      progress.moves.store(progress.moves.load(std::memory_order_relaxed) +
                               static_cast<uint64_t>(count) * static_cast<uint64_t>(moves),
                           std::memory_order_relaxed);
    }
    // The arrival by the last move, and the cell each living point ends on.
    for (int g = 0; g < n;) {
      fate_walker& w = group[g];
      sink.count(w.cell);
      if (walk.moves > 0 &&
          !settle<Dies, Links>(w, w.words, entries[w.cell].fate, w.cell, walk.moves, mine)) {
        group[g] = group[--n];
        continue;
      }
      if (mine.final_counts != nullptr) add_atomic(mine.final_counts, w.cell, 1);
      ++mine.alive;
      ++g;
    }
    walk.points_done.fetch_add(count);
  }
}

int64_t group_size_for(int64_t points, int64_t threads) {
  const int64_t most = std::clamp<int64_t>(density_engine_tuning().group_points, 1, kGroupCapacity);
  const int64_t per_round = threads * most;
  const int64_t rounds = (points + per_round - 1) / per_round;
  const int64_t size = (points + rounds * threads - 1) / std::max<int64_t>(1, rounds * threads);
  return std::clamp<int64_t>(size, 1, most);
}

int64_t plan_fate_walk(fate_walk& walk, const density_study& study) {
  walk.study = &study;
  walk.points = points_of_share(study);
  walk.moves = moves_of_point(study);
  const int64_t asked = study.threads > 0 ? study.threads : usable_cpus();
  const int64_t threads =
      std::max<int64_t>(1, std::min({asked, thread_limit(), std::max<int64_t>(walk.points, 1)}));
  walk.group_size = group_size_for(walk.points, threads);
  walk.groups = (walk.points + walk.group_size - 1) / walk.group_size;
  // Points that start near each other walk together (as in the engine):
  // each point's walk is its own stream's whatever its group.
  walk.order.resize(static_cast<std::size_t>(walk.points));
  std::vector<int64_t> cell(static_cast<std::size_t>(walk.points));
  for (int64_t j = 0; j < walk.points; ++j) {
    walk.order[static_cast<std::size_t>(j)] = j;
    cell[static_cast<std::size_t>(j)] = start_cell(study, j);
  }
  std::stable_sort(walk.order.begin(), walk.order.end(), [&](int64_t a, int64_t b) {
    return cell[static_cast<std::size_t>(a)] < cell[static_cast<std::size_t>(b)];
  });
  return std::max<int64_t>(1, std::min(threads, walk.groups));
}

void clear_cells(uint64_t* counts, int64_t n, int64_t threads) {
  if (counts == nullptr) return;
  constexpr int64_t kBlock = int64_t{1} << 17;
  const int64_t blocks = (n + kBlock - 1) / kBlock;
  run_pieces(blocks, std::max<int64_t>(1, std::min(threads, blocks)), [&](int64_t block) {
    const int64_t end = std::min(n, (block + 1) * kBlock);
    std::memset(counts + block * kBlock, 0, static_cast<std::size_t>(end - block * kBlock) * 8);
  });
}

// Fresh pages freed on every way out.
struct page_block {
  void* memory = nullptr;
  std::size_t bytes = 0;
  page_block() = default;
  page_block(const page_block&) = delete;
  page_block& operator=(const page_block&) = delete;
  ~page_block() {
    if (memory != nullptr) fresh_pages_free(memory, bytes);
  }
  bool allocate(std::size_t n) {
    bytes = std::max<std::size_t>(n, 1);
    memory = fresh_pages_allocate(bytes);
    return memory != nullptr;
  }
};

// The fate of cell i from the layers.
fate_cell fate_of(const fate_layers& layers, int64_t i) {
  fate_cell fate;
  if (layers.patches != nullptr) fate.patch = layers.patches[i];
  if (layers.mortality != nullptr && layers.mortality[i] > 0) {
    fate.draws = 1;
    if (layers.mortality[i] >= 1) {
      fate.certain = 1;
    } else {
      fate.threshold = threshold_of(layers.mortality[i]);
    }
  }
  return fate;
}

density_progress progress_of(fate_walk& walk, int64_t workers) {
  density_progress progress;
  progress.points_done = walk.points_done.load();
  progress.points_total = walk.points;
  progress.moves_total = static_cast<uint64_t>(walk.points) * static_cast<uint64_t>(walk.moves);
  for (int64_t t = 0; t < workers; ++t) progress.moves_done += walk.progress[t].moves.load();
  return progress;
}

template <class End, bool Dies, bool Links>
Status walk_with(const density_study& study, const fate_layers& layers, const density_hooks& hooks,
                 fate_outputs* outputs) {
  const int64_t cells = cells_of(study);
  fate_walk walk;
  const int64_t workers = plan_fate_walk(walk, study);
  walk.patches = layers.patches;
  // The tables are built as the engine builds them, then copied beside the
  // fates, and given back.
  page_block entry_block;
  if (walk.moves > 0) {
    cell_table<End> table;
    Status status = table.build(fitness_of(study), cells, study.columns, study.shift_size, workers,
                                hooks.fitness_done);
    if (!status.is_ok()) return status;
    if (!entry_block.allocate(static_cast<std::size_t>(cells) * sizeof(fate_entry<End>))) {
      return Status::out_of_memory("no memory for the tables of " + std::to_string(cells) +
                                   " cells");
    }
    auto* entries = static_cast<fate_entry<End>*>(entry_block.memory);
    const cell_ends<End>* ends = table.data();
    constexpr int64_t kBlock = int64_t{1} << 16;
    const int64_t blocks = (cells + kBlock - 1) / kBlock;
    run_pieces(blocks, std::max<int64_t>(1, std::min(workers, blocks)), [&](int64_t b) {
      const int64_t end = std::min(cells, (b + 1) * kBlock);
      for (int64_t i = b * kBlock; i < end; ++i) entries[i] = {ends[i], fate_of(layers, i)};
    });
  } else if (hooks.fitness_done) {
    hooks.fitness_done(cells);
  }
  page_block own_visits;
  uint64_t* visits = outputs->visits;
  if (visits == nullptr) {
    if (!own_visits.allocate(static_cast<std::size_t>(cells) * 8)) {
      return Status::out_of_memory("no memory for the visits of " + std::to_string(cells) +
                                   " cells");
    }
    visits = static_cast<uint64_t*>(own_visits.memory);
  }
  clear_cells(visits, cells, workers);
  clear_cells(outputs->deaths, cells, workers);
  clear_cells(outputs->final_counts, cells, workers);

  const uint64_t own_bytes = static_cast<uint64_t>(cells) * 2 * static_cast<uint64_t>(workers);
  const double visits_total =
      static_cast<double>(walk.points) * static_cast<double>(walk.moves + 1);
  const engine_tuning& tuning = density_engine_tuning();
  const bool own =
      tuning.mode == count_mode::automatic
          ? own_bytes <= kOwnCountsBudget &&
                visits_total >= static_cast<double>(cells) * static_cast<double>(workers)
          : tuning.mode == count_mode::own_counts;
  std::vector<std::unique_ptr<page_block>> counts;
  if (own) {
    for (int64_t t = 0; t < workers; ++t) {
      counts.push_back(std::make_unique<page_block>());
      if (!counts.back()->allocate(static_cast<std::size_t>(cells) * 2)) {
        return Status::out_of_memory("no memory for the counts of " + std::to_string(cells) +
                                     " cells");
      }
    }
  }
  std::vector<std::unique_ptr<worker_fates>> mine;
  for (int64_t t = 0; t < workers; ++t) {
    mine.push_back(std::make_unique<worker_fates>());
    mine.back()->deaths = outputs->deaths;
    mine.back()->final_counts = outputs->final_counts;
  }
  walk.progress.reset(new worker_progress[static_cast<std::size_t>(workers)]);
  const auto* tables = static_cast<const fate_entry<End>*>(entry_block.memory);
  const auto work = [&](int64_t t) {
    if (own) {
      run_fate_worker<End, Dies, Links>(
          walk, tables, walk.progress[t],
          own_sink{static_cast<uint16_t*>(counts[static_cast<std::size_t>(t)]->memory), visits},
          *mine[static_cast<std::size_t>(t)]);
    } else {
      run_fate_worker<End, Dies, Links>(walk, tables, walk.progress[t], shared_sink{visits},
                                        *mine[static_cast<std::size_t>(t)]);
    }
  };
  bool stopped = false;
  auto last_progress = std::chrono::steady_clock::now();
  // A small walk takes less time on the calling thread than handing it to
  // the pool's threads (as in the engine); it ends long before a stop could
  // be asked for.
  constexpr double kCallingThreadMoves = 8192;
  if (static_cast<double>(walk.points) * static_cast<double>(walk.moves) <= kCallingThreadMoves ||
      tuning.on_calling_thread) {
    for (int64_t t = 0; t < workers; ++t) work(t);
  } else {
    run_pieces_watched(workers, work, std::chrono::milliseconds(50), [&] {
      if (stopped) return;
      if (hooks.stop && hooks.stop()) {
        stopped = true;
        walk.stop.store(true);
        return;
      }
      const auto now = std::chrono::steady_clock::now();
      if (hooks.progress && now - last_progress >= std::chrono::milliseconds(100)) {
        hooks.progress(progress_of(walk, workers));
        last_progress = now;
      }
    });
  }
  if (stopped) return Status::interrupted(std::string(kInterrupted));
  if (hooks.progress) hooks.progress(progress_of(walk, workers));

  for (const auto& block : counts) {
    const auto* from = static_cast<const uint16_t*>(block->memory);
    constexpr int64_t kBlock = int64_t{1} << 16;
    const int64_t blocks = (cells + kBlock - 1) / kBlock;
    run_pieces(blocks, std::max<int64_t>(1, std::min(workers, blocks)), [&](int64_t b) {
      const int64_t end = std::min(cells, (b + 1) * kBlock);
      for (int64_t i = b * kBlock; i < end; ++i) visits[i] += from[i];
    });
  }
  outputs->alive = 0;
  for (const auto& m : mine) {
    outputs->alive += m->alive;
    if (outputs->links != nullptr) outputs->links->merge(m->links);
  }
  return Status::ok();
}

template <class End>
Status walk_of_width(const density_study& study, const fate_layers& layers,
                     const density_hooks& hooks, fate_outputs* outputs) {
  // A layer of chances of 0 alone takes no draw: the walk without one.
  const bool dies = layers.mortality != nullptr &&
                    std::any_of(layers.mortality, layers.mortality + cells_of(study),
                                [](double p) { return p > 0; });
  const bool links = outputs->links != nullptr;
  if (dies && links) return walk_with<End, true, true>(study, layers, hooks, outputs);
  if (dies) return walk_with<End, true, false>(study, layers, hooks, outputs);
  if (links) return walk_with<End, false, true>(study, layers, hooks, outputs);
  return walk_with<End, false, false>(study, layers, hooks, outputs);
}

}  // namespace

Status count_fates(const density_study& study, const fate_layers& layers,
                   const density_hooks& hooks, fate_outputs* outputs) {
  Status status = check_study(study);
  if (status.is_ok() && layers.patches != nullptr) {
    status = check_patches(study, layers.patches, layers.patches_name);
  }
  if (status.is_ok() && layers.mortality != nullptr) {
    status = check_mortality(study, layers.mortality, layers.mortality_name);
  }
  if (status.is_ok() && outputs == nullptr) status = Status::error("no room for the outputs");
  if (status.is_ok() && outputs->links != nullptr && layers.patches == nullptr) {
    status = Status::error("links need patches");
  }
  if (status.is_ok() && hooks.stop && hooks.stop()) {
    status = Status::interrupted(std::string(kInterrupted));
  }
  if (!status.is_ok()) return status;
  switch (end_width_for(study.shift_size)) {
    case end_width::k16: return walk_of_width<uint16_t>(study, layers, hooks, outputs);
    case end_width::k32: return walk_of_width<uint32_t>(study, layers, hooks, outputs);
    case end_width::k64: return walk_of_width<uint64_t>(study, layers, hooks, outputs);
  }
  return Status::ok();
}
