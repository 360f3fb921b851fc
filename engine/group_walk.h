// The engine's walk of groups of points, written once for the sampling walk
// (engine/density_engine.cpp) and the walk with fates
// (connectivity/fate_walk.cpp). The points of this process are cut into
// groups of up to 32 consecutive points; a worker thread takes a group,
// walks all its points together one move at a time, so that the memory
// latency of one point's next cell hides behind the others' moves, and
// takes the next group when they are done. Counts go into the worker's own
// 16-bit array where every worker's fits (added up at the end; a count that
// wraps passes 2^16 on to the result at once), or straight into the result
// with atomic additions otherwise; the result is the caller's 64-bit counts
// or 32-bit ones with their carries (engine/visit_counts.h).
//
// What a walk does besides moving and counting is its policy, a template
// parameter: no_fates below for the sampling walk, whose loop then holds
// nothing else, or a policy with kFates, whose points settle their arrival
// on each cell (and may die there, leaving their group) before they move
// on, from records of its own beside the tables. A policy with kFates has:
//   struct point { ... };                    // what each point carries more
//   void start(point&, int64_t cell, int slot);  // a point joins a group
//   void prefetch(int64_t cell);             // a point reached `cell`
//   bool settle(point&, point_words&, int64_t cell, int64_t move);
//                                            // its arrival; false: it died
//   void survived(int points);               // alive after the last move
// Each worker has a policy object of its own.
//
// For the engine's sources only: nothing here is an interface of the
// library. Thread-safety: a walk_state is shared by one walk's workers and
// its calling thread as the comments say; the rest is per worker.
#ifndef RANDOM_MOVE_ENGINE_GROUP_WALK_H_
#define RANDOM_MOVE_ENGINE_GROUP_WALK_H_

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/status.h"
#include "engine/cell_tables.h"
#include "engine/density_engine.h"
#include "engine/engine_tuning.h"
#include "engine/point_stream.h"
#include "engine/visit_counts.h"
#include "platform/fresh_pages.h"
#include "platform/parallel.h"
#include "platform/work_watch.h"

namespace group_walk {

inline int64_t cells_of(const density_study& study) { return study.rows * study.columns; }

// The most points a group may hold (engine_tuning's group_points says how
// many walk together on one thread).
inline constexpr int kGroupCapacity = 256;
// Moves a group takes between two looks at the stop flag and two updates of
// its worker's progress.
inline constexpr int64_t kChunkMoves = 1024;
// The workers' own counts are used while all of them together take at most
// this much memory.
inline constexpr uint64_t kOwnCountsBudget = uint64_t{64} << 20;

inline constexpr uint64_t kNarrowBound = std::numeric_limits<uint32_t>::max();

// The sampling walk's policy: no fates, every point takes all its moves.
struct no_fates {
  static constexpr bool kFates = false;
  struct point {};
};

template <class Policy>
struct walker {
  point_words words;
  int64_t cell;
  [[no_unique_address]] typename Policy::point fate;
};

// One move of each of the group's n points, `moves` times; returns the
// points still walking (n but where the policy's points die: a dead point
// leaves the group at once, the last one taking its place). A counting sink
// counts the cell each point stands on before it moves (the cell after its
// last move is counted by run_worker), so that its count's line, fetched
// when the point arrived, is at hand a group's moves later; a recording
// sink sees each cell reached. With fates, a point settles its arrival on
// that cell then too, from the policy's record prefetched with the cell's
// table: the stream order is the slot of move m, the arrival's draw, the
// slot of move m + 1, since nothing else is drawn between.
template <class End, class Policy, class Draw, class Sink>
[[gnu::hot]] int walk_group(const cell_ends<End>* tables, const step_offsets& steps,
                            walker<Policy>* group, int n, int64_t first_move, int64_t moves,
                            const Draw draw, Sink& sink, Policy& policy) {
  for (int64_t m = first_move; m < first_move + moves; ++m) {
    if constexpr (Policy::kFates) {
      if (n == 0) break;
    }
    for (int g = 0; g < n;) {
      walker<Policy>& w = group[g];
      const int64_t here = w.cell;
      if constexpr (Sink::kCounts) sink.count(here);
      uint64_t r;
      if constexpr (Policy::kFates) {
        // The stream in registers through both draws.
        point_words words = w.words;
        // The first move follows no arrival.
        if (m > 0 && !policy.settle(w.fate, words, here, m)) [[unlikely]] {
          group[g] = group[--n];
          continue;
        }
        r = draw(words);
        w.words = words;
      } else {
        r = draw(w.words);
      }
      const int64_t cell = here + steps.by_passed[sums_passed(tables[here], r)];
      w.cell = cell;
      // This point's next move reads the cell's table after the other
      // points of the group have moved.
      __builtin_prefetch(tables + cell);
      if constexpr (Policy::kFates) policy.prefetch(cell);
      if constexpr (Sink::kCounts) {
        sink.prefetch(cell);
      } else {
        sink.visit(g, m, cell);
      }
      ++g;
    }
  }
  return n;
}

struct alignas(64) worker_progress {
  std::atomic<uint64_t> moves{0};
};

// What the workers and the calling thread share during a walk.
struct walk_state {
  const density_study* study = nullptr;
  int64_t points = 0;
  int64_t moves = 0;
  int64_t group_size = 1;
  int64_t groups = 0;
  std::vector<int64_t> order;  // the points j of this process, group by group
  std::atomic<int64_t> next_group{0};
  std::atomic<int64_t> points_done{0};
  std::atomic<bool> stop{false};
  // Unless null, where each point's last cell is counted (with fates, each
  // living point's).
  uint64_t* final_counts = nullptr;
  // A worker on the calling thread (a small walk, or one no thread could be
  // started for) polls the stop hook itself, as watch_workers would.
  const density_hooks* hooks = nullptr;
  std::thread::id caller;
  bool stopped_on_caller = false;  // written and read on the calling thread
  std::unique_ptr<worker_progress[]> progress;
};

// The number of points per group: as many as the tuning allows, but fewer
// where that would leave threads idle in the last round of groups.
inline int64_t group_size_for(int64_t points, int64_t threads) {
  const int64_t most = std::clamp<int64_t>(density_engine_tuning().group_points, 1, kGroupCapacity);
  const int64_t per_round = threads * most;
  const int64_t rounds = (points + per_round - 1) / per_round;
  const int64_t size = (points + rounds * threads - 1) / std::max<int64_t>(1, rounds * threads);
  return std::clamp<int64_t>(size, 1, most);
}

// Where the counts go: the caller's 64-bit counts, or 32-bit counts with
// their carries (engine/visit_counts.h). Either takes additions from every
// worker at once.
struct wide_target {
  uint64_t* visits;
  void add_one(int64_t cell) {
    std::atomic_ref<uint64_t>(visits[cell]).fetch_add(1, std::memory_order_relaxed);
  }
  void add(int64_t cell, uint32_t amount) {
    std::atomic_ref<uint64_t>(visits[cell]).fetch_add(amount, std::memory_order_relaxed);
  }
  // An addition no other thread makes to the same cell at the same time.
  void add_alone(int64_t cell, uint32_t amount) { visits[cell] += amount; }
  const void* address(int64_t cell) const { return visits + cell; }
};
struct compact_target {
  visit_counts* counts;
  void add_one(int64_t cell) { counts->add_one(cell); }
  void add(int64_t cell, uint32_t amount) { counts->add(cell, amount); }
  void add_alone(int64_t cell, uint32_t amount) { counts->add_alone(cell, amount); }
  const void* address(int64_t cell) const { return counts->words() + cell; }
};

// Counting into the worker's own 16-bit counts: a count that wraps round
// to 0 has passed 2^16 more visits on to the shared result, so none is
// lost, and the counts take 2 bytes a cell, so that more of them stay in
// the worker's caches.
template <class Target>
struct own_counts {
  static constexpr bool kCounts = true;
  uint16_t* counts;
  Target target;
  void count(int64_t cell) {
    if (++counts[cell] == 0) [[unlikely]]
      target.add(cell, uint32_t{1} << 16);
  }
  void prefetch(int64_t cell) { __builtin_prefetch(counts + cell, 1); }
};

// Counting into the shared result.
template <class Target>
struct shared_counts {
  static constexpr bool kCounts = true;
  Target target;
  void count(int64_t cell) { target.add_one(cell); }
  void prefetch(int64_t cell) { __builtin_prefetch(target.address(cell), 1); }
};

// Writing every position of the group's points.
struct positions_sink {
  static constexpr bool kCounts = false;
  int32_t* positions;
  const int64_t* js;  // the group's points
  int64_t moves;
  int64_t columns;
  void visit(int g, int64_t m, int64_t cell) {
    int32_t* at = positions + (js[g] * moves + m) * 2;
    at[0] = static_cast<int32_t>(cell / columns - 1);
    at[1] = static_cast<int32_t>(cell % columns - 1);
  }
};

// The start cell of this process's j-th point.
inline int64_t start_cell(const density_study& study, int64_t j) {
  const start_position& start = study.starts[point_of_share(study, j)];
  return (start.x + 1) * study.columns + start.y + 1;
}

// The groups one worker takes, each walked to its end or to a stop.
// make_sink(the group's points j, their number) gives the sink of a group;
// before_chunk(k) is told of the k visits a counting sink is about to
// count; `policy` is the worker's own.
template <class End, class Policy, class MakeSink, class BeforeChunk>
void run_worker(walk_state& state, const cell_ends<End>* tables, worker_progress& progress,
                const MakeSink& make_sink, const BeforeChunk& before_chunk, Policy& policy) {
  const density_study& study = *state.study;
  const step_offsets steps = steps_for_width(study.columns);
  const auto bound = static_cast<uint64_t>(std::max<int64_t>(study.shift_size, 1));
  const narrow_draw narrow(std::min(bound, kNarrowBound));
  const wide_draw wide(bound);
  walker<Policy> group[kGroupCapacity];
  const bool polls = std::this_thread::get_id() == state.caller && state.hooks != nullptr &&
                     static_cast<bool>(state.hooks->stop);
  constexpr auto kPoll = std::chrono::milliseconds(50);
  auto last_poll = std::chrono::steady_clock::now();
  const auto poll_stop = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_poll < kPoll) return;
    last_poll = now;
    if (state.hooks->stop()) {
      state.stopped_on_caller = true;
      state.stop.store(true);
    }
  };
  for (;;) {
    if (polls) poll_stop();
    if (state.stop.load(std::memory_order_relaxed)) return;
    const int64_t k = state.next_group.fetch_add(1);
    if (k >= state.groups) return;
    const int64_t first = k * state.group_size;
    const int n = static_cast<int>(std::min(state.group_size, state.points - first));
    const int64_t* js = state.order.data() + first;
    auto sink = make_sink(js, n);
    for (int g = 0; g < n; ++g) {
      const int64_t point = point_of_share(study, js[g]);
      group[g].words = point_words{stream_of_point(study.seed, point)};
      group[g].cell = start_cell(study, js[g]);
      if constexpr (Policy::kFates) policy.start(group[g].fate, group[g].cell, g);
    }
    // The points still walking: all n but where they die.
    int living = n;
    for (int64_t done = 0; done < state.moves;) {
      if (polls) poll_stop();
      if (state.stop.load(std::memory_order_relaxed)) return;
      const int64_t moves = std::min(kChunkMoves, state.moves - done);
      before_chunk(static_cast<uint64_t>(living) * static_cast<uint64_t>(moves));
      if (bound <= kNarrowBound) {
        living = walk_group<End>(tables, steps, group, living, done, moves, narrow, sink, policy);
      } else {
        living = walk_group<End>(tables, steps, group, living, done, moves, wide, sink, policy);
      }
      done += moves;
      // Progress counts the moves a dead point no longer takes as done.
      progress.moves.store(progress.moves.load(std::memory_order_relaxed) +
                               static_cast<uint64_t>(n) * static_cast<uint64_t>(moves),
                           std::memory_order_relaxed);
    }
    if constexpr (decltype(sink)::kCounts) {
      before_chunk(static_cast<uint64_t>(living));
      for (int g = 0; g < living;) {
        sink.count(group[g].cell);
        // The arrival by the last move.
        if constexpr (Policy::kFates) {
          if (state.moves > 0 &&
              !policy.settle(group[g].fate, group[g].words, group[g].cell, state.moves)) {
            group[g] = group[--living];
            continue;
          }
        }
        ++g;
      }
      if (state.final_counts != nullptr) {
        for (int g = 0; g < living; ++g) {
          std::atomic_ref<uint64_t>(state.final_counts[group[g].cell])
              .fetch_add(1, std::memory_order_relaxed);
        }
      }
      if constexpr (Policy::kFates) policy.survived(living);
    }
    state.points_done.fetch_add(n);
  }
}

inline density_progress progress_of(walk_state& state, int64_t workers) {
  density_progress progress;
  progress.points_done = state.points_done.load();
  progress.points_total = state.points;
  progress.moves_total = static_cast<uint64_t>(state.points) * static_cast<uint64_t>(state.moves);
  for (int64_t t = 0; t < workers; ++t) progress.moves_done += state.progress[t].moves.load();
  return progress;
}

// The calling thread's look at the workers while they walk: it polls the
// stop check, and reports progress at most every kProgressEvery, until the
// walk is stopped.
struct walk_watch {
  static constexpr auto kPoll = std::chrono::milliseconds(50);
  static constexpr auto kProgressEvery = std::chrono::milliseconds(100);

  walk_state& state;
  int64_t workers;
  const density_hooks& hooks;
  std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
  bool stopped = false;

  void look() {
    if (stopped) return;
    if (hooks.stop && hooks.stop()) {
      stopped = true;
      state.stop.store(true);
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (hooks.progress && now - last_progress >= kProgressEvery) {
      hooks.progress(progress_of(state, workers));
      last_progress = now;
    }
  }
};

// A walk of at most this many moves takes less time on the calling thread
// alone (tens of microseconds) than handing it to the pool's threads and
// waking the caller again, which would otherwise be most of the cost of a
// binding's call on a small landscape; it ends long before a stop could be
// asked for.
inline constexpr double kCallingThreadMoves = 8192;

// Runs make_worker(t)() for t = 0 .. workers - 1 on threads of their own
// while the calling thread watches them; a small walk runs them one after
// another on the calling thread, with the same result.
template <class Work>
Status run_walk(walk_state& state, int64_t workers, const density_hooks& hooks, const Work& work) {
  state.progress.reset(new worker_progress[static_cast<std::size_t>(workers)]);
  state.hooks = &hooks;
  state.caller = std::this_thread::get_id();
  if (static_cast<double>(state.points) * static_cast<double>(state.moves) <= kCallingThreadMoves ||
      density_engine_tuning().on_calling_thread) {
    for (int64_t t = 0; t < workers; ++t) work(t);
    if (state.stopped_on_caller) return Status::interrupted(std::string(kInterrupted));
    if (hooks.progress) hooks.progress(progress_of(state, workers));
    return Status::ok();
  }
  walk_watch watch{state, workers, hooks};
  run_pieces_watched(workers, work, walk_watch::kPoll, [&] { watch.look(); });
  // Where no thread could be started, the walk ran on this thread, which
  // polled the stop itself.
  if (watch.stopped || state.stopped_on_caller) {
    return Status::interrupted(std::string(kInterrupted));
  }
  // The last report comes as soon as the walk ends, however soon after the
  // one before: waiting out kProgressEvery would hold up every call.
  if (hooks.progress) hooks.progress(progress_of(state, workers));
  return Status::ok();
}

// More threads than thread_limit() would only take turns on the CPUs, and
// each would have its own counts to add up at the end.
inline int64_t threads_of(const density_study& study) {
  return std::min(study.threads > 0 ? study.threads : usable_cpus(), thread_limit());
}

// Sets up the groups of a walk of `points` on up to `threads` workers;
// returns the number of workers.
inline int64_t plan_walk(walk_state& state, const density_study& study) {
  state.study = &study;
  state.points = points_of_share(study);
  state.moves = moves_of_point(study);
  const int64_t threads = std::max<int64_t>(1, std::min(threads_of(study), state.points));
  state.group_size = group_size_for(state.points, threads);
  state.groups = (state.points + state.group_size - 1) / state.group_size;
  // Points that start near each other walk in one group, and groups taken
  // one after another by the threads lie near each other too, so that the
  // threads read the same part of the tables at about the same time and
  // each group's cells share cache lines. Each point's walk is its own
  // stream's whatever group it walks in.
  state.order.resize(static_cast<std::size_t>(state.points));
  std::vector<int64_t> cell(static_cast<std::size_t>(state.points));
  for (int64_t j = 0; j < state.points; ++j) {
    state.order[static_cast<std::size_t>(j)] = j;
    cell[static_cast<std::size_t>(j)] = state.moves > 0 ? start_cell(study, j) : 0;
  }
  std::stable_sort(state.order.begin(), state.order.end(), [&](int64_t a, int64_t b) {
    return cell[static_cast<std::size_t>(a)] < cell[static_cast<std::size_t>(b)];
  });
  return std::max<int64_t>(1, std::min(threads, state.groups));
}

// Adds the n counts of one worker's own array into the result on every
// thread, once the walk has ended: each thread has cells of its own.
template <class Target>
void add_into(Target target, const uint16_t* from, int64_t n, int64_t threads) {
  constexpr int64_t kBlock = int64_t{1} << 16;
  const int64_t blocks = (n + kBlock - 1) / kBlock;
  run_pieces(blocks, std::max<int64_t>(1, std::min(threads, blocks)), [&](int64_t block) {
    const int64_t end = std::min(n, (block + 1) * kBlock);
    for (int64_t i = block * kBlock; i < end; ++i) {
      if (from[i] != 0) target.add_alone(i, from[i]);
    }
  });
}

inline void clear_counts(uint64_t* visits, int64_t n, int64_t threads) {
  constexpr int64_t kBlock = int64_t{1} << 17;
  const int64_t blocks = (n + kBlock - 1) / kBlock;
  run_pieces(blocks, std::max<int64_t>(1, std::min(threads, blocks)), [&](int64_t block) {
    const int64_t end = std::min(n, (block + 1) * kBlock);
    std::memset(visits + block * kBlock, 0, static_cast<std::size_t>(end - block * kBlock) * 8);
  });
}

// Fresh zero pages for the workers' own counts, freed on every way out.
struct own_count_arrays {
  std::vector<uint16_t*> arrays;
  std::size_t bytes = 0;
  own_count_arrays() = default;
  own_count_arrays(const own_count_arrays&) = delete;
  own_count_arrays& operator=(const own_count_arrays&) = delete;
  ~own_count_arrays() {
    for (uint16_t* a : arrays) fresh_pages_free(a, bytes);
  }
};

// Whether a walk's tables and counts take huge pages.
inline bool on_huge_pages(const walk_state& state, int64_t cells) {
  switch (density_engine_tuning().pages) {
    case page_mode::small_pages: return false;
    case page_mode::huge_pages: return true;
    case page_mode::automatic: break;
  }
  return static_cast<double>(state.points) * static_cast<double>(state.moves) >=
         kHugePageMovesPerCell * static_cast<double>(cells);
}

// The tables of a walk, built on `workers` threads; the fitness values that
// no cell left to build needs are handed to hooks.fitness_done as the build
// goes.
template <class End>
Status build_tables(const density_study& study, const density_hooks& hooks, const walk_state& state,
                    int64_t workers, cell_table<End>* table) {
  return table->build(fitness_of(study), cells_of(study), study.columns, study.shift_size, workers,
                      hooks.fitness_done, on_huge_pages(state, cells_of(study)));
}

// The counting walk of a planned state over built tables (null without
// moves), into `visits` (ready to be counted into: cleared, or added to)
// and state.final_counts; policy_of(t) is worker t's policy. Takes the
// workers' own counts where they pay for their pass at the end, and adds
// them into `visits` once the walk has ended.
template <class End, class Policy, class Target, class PolicyOf>
Status count_walk(walk_state& state, int64_t workers, const density_hooks& hooks,
                  const cell_ends<End>* tables, Target visits, const PolicyOf& policy_of) {
  const int64_t cells = cells_of(*state.study);
  // The workers' own counts pay for their pass at the end when the walk
  // visits many more cells than there are.
  const uint64_t own_bytes = static_cast<uint64_t>(cells) * 2 * static_cast<uint64_t>(workers);
  const double visits_total =
      static_cast<double>(state.points) * static_cast<double>(state.moves + 1);
  const engine_tuning& tuning = density_engine_tuning();
  const bool own =
      tuning.mode == count_mode::automatic
          ? own_bytes <= kOwnCountsBudget &&
                visits_total >= static_cast<double>(cells) * static_cast<double>(workers)
          : tuning.mode == count_mode::own_counts;
  own_count_arrays arrays;
  if (own) {
    arrays.bytes = static_cast<std::size_t>(std::max<int64_t>(cells, 1)) * 2;
    for (int64_t t = 0; t < workers; ++t) {
      auto* a = static_cast<uint16_t*>(fresh_pages_allocate(arrays.bytes));
      if (a == nullptr) {
        return Status::out_of_memory("no memory for the counts of " + std::to_string(cells) +
                                     " cells");
      }
      arrays.arrays.push_back(a);
    }
  }

  Status status = run_walk(state, workers, hooks, [&](int64_t t) {
    worker_progress& progress = state.progress[t];
    Policy& policy = policy_of(t);
    if (own) {
      uint16_t* counts = arrays.arrays[t];
      run_worker<End>(
          state, tables, progress,
          [&](const int64_t*, int) {
            return own_counts<Target>{counts, visits};
          },
          [](uint64_t) {}, policy);
    } else {
      run_worker<End>(
          state, tables, progress,
          [&](const int64_t*, int) { return shared_counts<Target>{visits}; }, [](uint64_t) {},
          policy);
    }
  });
  if (!status.is_ok()) return status;
  for (uint16_t* counts : arrays.arrays) add_into(visits, counts, cells, workers);
  return Status::ok();
}

}  // namespace group_walk

#endif  // RANDOM_MOVE_ENGINE_GROUP_WALK_H_
