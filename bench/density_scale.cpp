// The visit-density engine's walk on landscapes of growing size, against
// its own floors on each, in one process, so that every figure of a run
// meets the same load of the machine:
//   engine   count_visits into 32-bit counts, as random_move_density runs
//            it; the walk alone is timed, from the end of the table build
//            (its last fitness_done) to the return
//   engine64 the same into 64-bit counts, as the bindings run it
//   plain    nocount with a count of each visit into shared 32-bit counts
//            by plain additions (which lose the visits of threads that
//            collide): the counts' memory traffic without their atomicity
//   atomic   the same by atomic additions, as the engine's shared counts
//   atomic16 the same into shared 16-bit counts (half the lines), whose
//            wraps pass 2^16 on to the 32-bit ones, added into them at the
//            end within the time
//   nocount  the same groups of the same points, drawing and stepping, with
//            no count taken
//   nodraw   the same again with each slot taken from a counter instead of
//            the point's generator: the table lookup and the step alone
//   packed3  atomic, with the tables and counts in one array of cache lines
//            of three cells' tables and their counts, so that the line a
//            point's table arrives in brings its count (21.3 bytes a cell)
//   packed2  the same with two cells a line (32 bytes a cell)
// on every side given: a SIDE x SIDE interior inside the zero frame, of
// values drawn as bench/landscape.sh draws them (by a generator of its own),
// with POINTS starts drawn uniformly over the interior or, with -window K,
// over its top-left K x K corner (the walk's reach of a small landscape on
// the strides of a large one). Each line gives moves per second of the walk
// alone; the last lines the median of -runs R runs (taken in turn) of each
// side, and in brackets its ratio to the first side's.
//
//   density_scale [-points N] [-moves M] [-shift S] [-threads T] [-window K]
//                 [-huge 0|1|01] [-group G,...] [-runs R] [-count auto|own|shared]
//                 [-lines N] [-modes engine,engine64,nocount,nodraw,plain,atomic,
//                 atomic16,packed2,packed3] SIDE...
//
// -count own|shared makes the engine count into each worker's own 16-bit
// counts or straight into the shared ones (engine_tuning; by default it
// chooses by the size of the landscape). -huge 1 asks for huge pages for
// the tables and counts (engine_tuning), and each line says how much of the
// process's memory the kernel gave as huge pages (AnonHugePages of
// /proc/self/smaps_rollup) as the walk begins, and, for the engine, as it
// ends, when the tables are gone and the counts' pages are all touched;
// -huge 01 runs both in turn. -group G,G,... sets
// the points each thread walks together, each in turn. -lines N counts, for
// N of the first group size's groups spread over the points, the lines a
// move brings into a model of one worker's caches (512 KiB 8-way, its L2;
// 2.5 MiB 16-way, its L2 and its share of the L3) for the layouts of the
// tables and counts (row by row, as the engine has them; three tables and
// their counts a line; tables in 2 x 2 tiles of cells and counts in 4 x 4
// ones), before the timed runs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cell_tables.h"
#include "engine/density_engine.h"
#include "engine/engine_tuning.h"
#include "engine/point_stream.h"
#include "engine/visit_counts.h"
#include "grid/coordinate_reader.h"
#include "platform/fresh_pages.h"
#include "platform/parallel.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_between(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct walker {
  point_words words;
  int64_t cell;
};

constexpr int kMostGroup = 256;

enum class floor_count { none, plain, atomic, atomic16 };

// The engine's group walk with the count left out (kDraw) or the draw too;
// or, with kCount, counted into shared 32-bit counts by plain additions
// (which lose the visits of threads that collide: a measure of the counts'
// memory traffic alone) or by atomic ones, as the engine counts; or by
// atomic additions into shared 16-bit counts, `narrow`, each wrap passing
// 2^16 on to the 32-bit ones.
template <bool kDraw, floor_count kCount = floor_count::none>
uint64_t walk_floor(const cell_ends<uint16_t>* tables, const density_study& study,
                    const start_position* starts, int64_t first, int n, uint32_t* counts,
                    uint16_t* narrow = nullptr) {
  const step_offsets steps = steps_for_width(study.columns);
  const auto bound = static_cast<uint32_t>(study.shift_size);
  const uint32_t threshold = narrow_rejection_threshold(bound);
  walker group[kMostGroup];
  for (int g = 0; g < n; ++g) {
    group[g].words = point_words{stream_of_point(study.seed, first + g)};
    const start_position& s = starts[first + g];
    group[g].cell = (s.x + 1) * study.columns + s.y + 1;
  }
  uint64_t counter = 0;
  for (int64_t m = 0; m < study.num_of_move; ++m) {
    for (int g = 0; g < n; ++g) {
      walker& w = group[g];
      if constexpr (kCount == floor_count::plain) {
        std::atomic_ref<uint32_t> count(counts[w.cell]);
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      } else if constexpr (kCount == floor_count::atomic) {
        std::atomic_ref<uint32_t>(counts[w.cell]).fetch_add(1, std::memory_order_relaxed);
      } else if constexpr (kCount == floor_count::atomic16) {
        if (__atomic_fetch_add(&narrow[w.cell], 1, __ATOMIC_RELAXED) == 0xffff) [[unlikely]] {
          std::atomic_ref<uint32_t>(counts[w.cell]).fetch_add(1u << 16, std::memory_order_relaxed);
        }
      }
      uint64_t r;
      if constexpr (kDraw) {
        r = draw_narrow_slot(w.words, bound, threshold);
      } else {
        counter += 0x9e3779b97f4a7c15;
        r = ((counter >> 32) * bound) >> 32;
      }
      const int64_t cell = w.cell + steps.by_passed[sums_passed(tables[w.cell], r)];
      w.cell = cell;
      __builtin_prefetch(tables + cell);
      if constexpr (kCount == floor_count::atomic16) {
        __builtin_prefetch(narrow + cell, 1);
      } else if constexpr (kCount != floor_count::none) {
        __builtin_prefetch(counts + cell, 1);
      }
    }
  }
  uint64_t sink = 0;
  for (int g = 0; g < n; ++g) sink += static_cast<uint64_t>(group[g].cell);
  return sink;
}

// A cache line of kPer cells' tables and their 32-bit counts, so that the
// line a point's table arrives in holds its count too.
template <int kPer>
struct alignas(64) packed_line {
  cell_ends<uint16_t> ends[kPer];
  uint32_t count[kPer];
};
static_assert(sizeof(packed_line<2>) == 64 && sizeof(packed_line<3>) == 64);

// The engine's group walk over packed lines, counting by atomic additions
// into the count of the line the point's table came in.
template <int kPer>
uint64_t walk_packed(packed_line<kPer>* lines, const density_study& study,
                     const start_position* starts, int64_t first, int n) {
  const step_offsets steps = steps_for_width(study.columns);
  const auto bound = static_cast<uint32_t>(study.shift_size);
  const uint32_t threshold = narrow_rejection_threshold(bound);
  walker group[kMostGroup];
  for (int g = 0; g < n; ++g) {
    group[g].words = point_words{stream_of_point(study.seed, first + g)};
    const start_position& s = starts[first + g];
    group[g].cell = (s.x + 1) * study.columns + s.y + 1;
  }
  for (int64_t m = 0; m < study.num_of_move; ++m) {
    for (int g = 0; g < n; ++g) {
      walker& w = group[g];
      const auto here = static_cast<uint64_t>(w.cell);
      const uint64_t at = here / kPer;
      const uint64_t slot = here - at * kPer;
      packed_line<kPer>& l = lines[at];
      std::atomic_ref<uint32_t>(l.count[slot]).fetch_add(1, std::memory_order_relaxed);
      const uint64_t r = draw_narrow_slot(w.words, bound, threshold);
      const int64_t cell = w.cell + steps.by_passed[sums_passed(l.ends[slot], r)];
      w.cell = cell;
      __builtin_prefetch(lines + static_cast<uint64_t>(cell) / kPer, 1);
    }
  }
  uint64_t sink = 0;
  for (int g = 0; g < n; ++g) sink += static_cast<uint64_t>(group[g].cell);
  return sink;
}

// A set-associative cache of lines with least-recently-used replacement: a
// model of one worker's caches, to count the lines a walk fetches.
struct cache_model {
  int ways;
  uint64_t sets;
  std::vector<uint64_t> tags, ages;
  uint64_t clock = 0;
  cache_model(uint64_t bytes, int w) : ways(w), sets(bytes / 64 / static_cast<uint64_t>(w)) {
    tags.assign(sets * static_cast<uint64_t>(ways), ~uint64_t{0});
    ages.assign(tags.size(), 0);
  }
  // Whether the line of `address` was in the cache; it is now.
  bool touch(uint64_t address) {
    const uint64_t tag = address >> 6;
    const uint64_t set = (tag ^ (tag >> 17)) % sets;
    uint64_t* t = tags.data() + set * static_cast<uint64_t>(ways);
    uint64_t* a = ages.data() + set * static_cast<uint64_t>(ways);
    int oldest = 0;
    for (int k = 0; k < ways; ++k) {
      if (t[k] == tag) {
        a[k] = ++clock;
        return true;
      }
      if (a[k] < a[oldest]) oldest = k;
    }
    t[oldest] = tag;
    a[oldest] = ++clock;
    return false;
  }
};

// The lines a move of the engine's walk fetches into a worker's caches, in
// a model of them, for `groups` of its groups spread over the points: each
// group walked alone from an empty cache, as a worker walks it (its next
// group lies elsewhere). Printed for each layout of tables and counts.
void count_lines(const cell_ends<uint16_t>* tables, const density_study& study, int64_t group,
                 int64_t groups, uint64_t cache_bytes, int ways) {
  const step_offsets steps = steps_for_width(study.columns);
  const auto bound = static_cast<uint32_t>(study.shift_size);
  const uint32_t threshold = narrow_rejection_threshold(bound);
  const int64_t points = study.num_of_point;
  const int64_t all_groups = (points + group - 1) / group;
  // Distinct address ranges for the layouts.
  const uint64_t counts_at = uint64_t{1} << 44, own_at = uint64_t{2} << 44;
  double table_misses = 0, count_misses = 0, own_misses = 0, packed_misses = 0, same_line = 0;
  double tiled_table_misses = 0, tiled_count_misses = 0;
  const uint64_t width = static_cast<uint64_t>(study.columns);
  const uint64_t tiles_across = (width + 3) / 4;
  // A line of a 2 x 2 tile of tables, or of a 4 x 4 tile of 32-bit counts.
  const auto tile_of = [&](uint64_t cell, uint64_t side) {
    const uint64_t row = cell / width, column = cell % width;
    return (row / side) * tiles_across * (4 / side) + column / side;
  };
  double moves = 0;
  for (int64_t s = 0; s < groups; ++s) {
    const int64_t k = s * all_groups / groups;
    const int n = static_cast<int>(std::min<int64_t>(group, points - k * group));
    cache_model split(cache_bytes, ways), own(cache_bytes, ways), packed(cache_bytes, ways),
        tiled(cache_bytes, ways);
    walker w[kMostGroup];
    for (int g = 0; g < n; ++g) {
      w[g].words = point_words{stream_of_point(study.seed, k * group + g)};
      const start_position& p = study.starts[k * group + g];
      w[g].cell = (p.x + 1) * study.columns + p.y + 1;
    }
    for (int64_t m = 0; m < study.num_of_move; ++m) {
      for (int g = 0; g < n; ++g) {
        const auto here = static_cast<uint64_t>(w[g].cell);
        table_misses += split.touch(here * 16) ? 0 : 1;
        count_misses += split.touch(counts_at + here * 4) ? 0 : 1;
        own_misses += own.touch(here * 16) ? 0 : 1;
        own_misses += own.touch(own_at + here * 2) ? 0 : 1;
        packed_misses += packed.touch(here / 3 * 64) ? 0 : 1;
        tiled_table_misses += tiled.touch(tile_of(here, 2) * 64) ? 0 : 1;
        tiled_count_misses += tiled.touch(counts_at + tile_of(here, 4) * 64) ? 0 : 1;
        const uint64_t r = draw_narrow_slot(w[g].words, bound, threshold);
        const int64_t cell = w[g].cell + steps.by_passed[sums_passed(tables[here], r)];
        same_line += (static_cast<uint64_t>(cell) * 16) >> 6 == (here * 16) >> 6 ? 1 : 0;
        w[g].cell = cell;
      }
    }
    moves += static_cast<double>(n) * static_cast<double>(study.num_of_move);
  }
  std::printf(
      "  lines a move missing a %llu KiB %d-way cache, %lld groups of %lld: tables %.3f + "
      "32-bit counts %.3f = %.3f; tables and own 16-bit counts %.3f; three tables and "
      "counts a line %.3f; tables in 2 x 2 tiles and counts in 4 x 4 ones %.3f + %.3f; next cell's "
      "table in the same line %.3f\n",
      static_cast<unsigned long long>(cache_bytes >> 10), ways, static_cast<long long>(groups),
      static_cast<long long>(group), table_misses / moves, count_misses / moves,
      (table_misses + count_misses) / moves, own_misses / moves, packed_misses / moves,
      tiled_table_misses / moves, tiled_count_misses / moves, same_line / moves);
}

int64_t huge_kib() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string key;
  int64_t kib = 0, total = 0;
  std::string unit;
  while (rollup >> key) {
    if (key == "AnonHugePages:") {
      rollup >> kib >> unit;
      total += kib;
    }
  }
  return total;
}

struct options {
  int64_t points = 10000;
  int64_t moves = 100000;
  int64_t shift = 1000;
  int64_t threads = 0;
  int64_t window = 0;
  std::vector<int64_t> group_sizes = {32};
  int64_t runs = 1;
  int64_t lines = 0;  // groups whose lines are counted in a model of the caches
  std::string huge = "0";
  std::string count = "auto";
  std::vector<std::string> modes = {"engine", "nocount", "nodraw"};
  std::vector<int64_t> sides;
};

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1) {
    parts.push_back(text.substr(from, comma - from));
  }
  parts.push_back(text.substr(from));
  return parts;
}

bool parse(int argc, char** argv, options* o) {
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a[0] != '-') {
      o->sides.push_back(std::atoll(a.c_str()));
      continue;
    }
    if (k + 1 >= argc) return false;
    const std::string v = argv[++k];
    const std::map<std::string, int64_t*> numbers = {
        {"-points", &o->points},   {"-moves", &o->moves},   {"-shift", &o->shift},
        {"-threads", &o->threads}, {"-window", &o->window}, {"-runs", &o->runs},
        {"-lines", &o->lines}};
    const std::map<std::string, std::string*> texts = {{"-huge", &o->huge}, {"-count", &o->count}};
    if (numbers.count(a) != 0) {
      *numbers.at(a) = std::atoll(v.c_str());
    } else if (texts.count(a) != 0) {
      *texts.at(a) = v;
    } else if (a == "-modes") {
      o->modes = split(v);
    } else if (a == "-group") {
      o->group_sizes.clear();
      for (const std::string& g : split(v)) o->group_sizes.push_back(std::atoll(g.c_str()));
    } else {
      return false;
    }
  }
  for (const int64_t g : o->group_sizes) {
    if (g < 1 || g > kMostGroup) return false;
  }
  return !o->sides.empty() && o->runs >= 1 && o->shift >= 1 && o->shift <= 65535;
}

// A side x side interior of values in [0.001, 1) inside the zero frame,
// filled on every thread from generators of their own rows, and `points`
// starts drawn uniformly over its top-left reach x reach corner, in the
// engine's order (by cell), so that the floors walk the engine's groups.
struct landscape {
  int64_t columns = 0;
  std::vector<double> fitness;
  std::vector<start_position> starts;
  density_study study;

  landscape(int64_t side, int64_t reach, const options& o, int64_t threads) : columns(side + 2) {
    const int64_t w = columns;
    fitness.assign(static_cast<std::size_t>(w * w), 0.0);
    run_pieces(side, threads, [&](int64_t row) {
      std::mt19937_64 values(static_cast<uint64_t>(row) * 7 + 1);
      double* at = fitness.data() + (row + 1) * w + 1;
      for (int64_t c = 0; c < side; ++c) {
        at[c] = 0.001 + static_cast<double>(values() >> 11) * 0x1p-53 * 0.999;
      }
    });
    std::mt19937_64 places(11);
    starts.resize(static_cast<std::size_t>(o.points));
    for (start_position& s : starts) {
      s.x = static_cast<int64_t>(places() % static_cast<uint64_t>(reach));
      s.y = static_cast<int64_t>(places() % static_cast<uint64_t>(reach));
    }
    std::stable_sort(starts.begin(), starts.end(),
                     [](const start_position& a, const start_position& b) {
                       return a.x != b.x ? a.x < b.x : a.y < b.y;
                     });
    study.fitness = fitness.data();
    study.rows = w;
    study.columns = w;
    study.starts = starts.data();
    study.start_count = o.points;
    study.num_of_point = o.points;
    study.num_of_move = o.moves;
    study.shift_size = o.shift;
    study.threads = threads;
    study.seed = 1;
  }
  int64_t cells() const { return columns * columns; }
};

struct measured {
  double seconds = 0;        // the walk alone
  double build_seconds = 0;  // the engine's table build
  double free_seconds = 0;   // a floor's freeing of its tables, after its walk
  int64_t huge_mib = 0;      // the process's memory on huge pages
  // The same once the walk has ended and the tables are gone: the counts'.
  int64_t counts_huge_mib = 0;
};

// The engine's walk, timed from its table build's end.
Status time_engine(const landscape& l, bool wide_counts, measured* m) {
  visit_counts counts;
  std::vector<uint64_t> wide;
  if (wide_counts) {
    wide.resize(static_cast<std::size_t>(l.cells()));
  } else {
    Status status = counts.allocate(l.cells());
    if (!status.is_ok()) return status;
  }
  density_hooks hooks;
  clock_type::time_point built;
  hooks.fitness_done = [&](int64_t n) {
    if (n < l.cells()) return;
    built = clock_type::now();
    m->huge_mib = huge_kib() >> 10;
  };
  const auto call = clock_type::now();
  Status status = wide_counts ? count_visits(l.study, hooks, wide.data())
                              : count_visits(l.study, hooks, &counts);
  const auto end = clock_type::now();
  m->seconds = seconds_between(built, end);
  m->build_seconds = seconds_between(call, built);
  m->counts_huge_mib = huge_kib() >> 10;
  return status;
}

// A floor's walk of the same groups on tables of its own.
Status time_floor(const landscape& l, const std::string& mode, bool huge, int64_t group,
                  int64_t threads, measured* m) {
  auto owned = std::make_unique<cell_table<uint16_t>>();
  cell_table<uint16_t>& table = *owned;
  Status status =
      table.build(l.fitness.data(), l.cells(), l.columns, l.study.shift_size, threads, {}, huge);
  visit_counts counts;
  if (status.is_ok()) status = counts.allocate(l.cells());
  if (!status.is_ok()) return status;
  if (huge) counts.advise_huge_pages();
  m->huge_mib = huge_kib() >> 10;
  auto* words = const_cast<uint32_t*>(counts.words());
  if (mode == "packed2" || mode == "packed3") {
    const int per = mode == "packed2" ? 2 : 3;
    const std::size_t n_lines = static_cast<std::size_t>((l.cells() + per - 1) / per);
    void* memory = fresh_pages_allocate(n_lines * 64);
    if (memory == nullptr) return Status::out_of_memory("packed lines");
    if (huge) fresh_pages_advise_huge(memory, n_lines * 64);
    const cell_ends<uint16_t>* t = table.data();
    run_pieces(static_cast<int64_t>(n_lines + 4095) / 4096, threads, [&](int64_t piece) {
      const int64_t end = std::min<int64_t>(static_cast<int64_t>(n_lines), (piece + 1) * 4096);
      for (int64_t at = piece * 4096; at < end; ++at) {
        for (int k = 0; k < per; ++k) {
          const int64_t cell = std::min(at * per + k, l.cells() - 1);
          if (per == 2)
            static_cast<packed_line<2>*>(memory)[at].ends[k] = t[cell];
          else
            static_cast<packed_line<3>*>(memory)[at].ends[k] = t[cell];
        }
      }
    });
    m->huge_mib = huge_kib() >> 10;
    const int64_t points = l.study.num_of_point;
    const int64_t groups = (points + group - 1) / group;
    std::atomic<uint64_t> sink{0};
    const auto begin = clock_type::now();
    run_pieces(groups, threads, [&](int64_t k) {
      const int n = static_cast<int>(std::min<int64_t>(group, points - k * group));
      sink += per == 2 ? walk_packed<2>(static_cast<packed_line<2>*>(memory), l.study,
                                        l.starts.data(), k * group, n)
                       : walk_packed<3>(static_cast<packed_line<3>*>(memory), l.study,
                                        l.starts.data(), k * group, n);
    });
    m->seconds = seconds_between(begin, clock_type::now());
    fresh_pages_free(memory, n_lines * 64);
    if (sink.load() == 1) std::printf(" ");
    return Status::ok();
  }
  const int64_t points = l.study.num_of_point;
  const int64_t groups = (points + group - 1) / group;
  std::atomic<uint64_t> sink{0};
  uint16_t* narrow = nullptr;
  const std::size_t narrow_bytes = static_cast<std::size_t>(l.cells()) * 2;
  if (mode == "atomic16") {
    narrow = static_cast<uint16_t*>(fresh_pages_allocate(narrow_bytes));
    if (narrow == nullptr) return Status::out_of_memory("16-bit counts");
    if (huge) fresh_pages_advise_huge(narrow, narrow_bytes);
  }
  const auto begin = clock_type::now();
  run_pieces(groups, threads, [&](int64_t k) {
    const int n = static_cast<int>(std::min<int64_t>(group, points - k * group));
    const int64_t at = k * group;
    const cell_ends<uint16_t>* t = table.data();
    const start_position* s = l.starts.data();
    if (mode == "nocount") {
      sink += walk_floor<true>(t, l.study, s, at, n, words);
    } else if (mode == "nodraw") {
      sink += walk_floor<false>(t, l.study, s, at, n, words);
    } else if (mode == "plain") {
      sink += walk_floor<true, floor_count::plain>(t, l.study, s, at, n, words);
    } else if (mode == "atomic16") {
      sink += walk_floor<true, floor_count::atomic16>(t, l.study, s, at, n, words, narrow);
    } else {
      sink += walk_floor<true, floor_count::atomic>(t, l.study, s, at, n, words);
    }
  });
  if (narrow != nullptr) {
    // The 16-bit counts added into the 32-bit ones: part of what this way
    // of counting costs.
    constexpr int64_t kBlock = int64_t{1} << 16;
    run_pieces((l.cells() + kBlock - 1) / kBlock, threads, [&](int64_t b) {
      const int64_t end = std::min(l.cells(), (b + 1) * kBlock);
      for (int64_t i = b * kBlock; i < end; ++i) words[i] += narrow[i];
    });
  }
  m->seconds = seconds_between(begin, clock_type::now());
  if (narrow != nullptr) fresh_pages_free(narrow, narrow_bytes);
  // The engine's figure includes the freeing of its tables; this one not.
  const auto freeing = clock_type::now();
  owned.reset();
  m->free_seconds = seconds_between(freeing, clock_type::now());
  if (sink.load() == 1) std::printf(" ");  // keeps the walks
  return Status::ok();
}

bool known_mode(const std::string& mode) {
  for (const char* known : {"engine", "engine64", "nocount", "nodraw", "plain", "atomic",
                            "atomic16", "packed2", "packed3"}) {
    if (mode == known) return true;
  }
  return false;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  if (!parse(argc, argv, &o) || !std::all_of(o.modes.begin(), o.modes.end(), known_mode)) {
    std::fprintf(
        stderr,
        "usage: %s [-points N] [-moves M] [-shift S<=65535] [-threads T] [-window K]\n"
        "  [-huge 0|1|01] [-group G<=256,...] [-runs R] [-count auto|own|shared]\n"
        "  [-lines N] [-modes engine,engine64,nocount,nodraw,plain,atomic,atomic16,packed2,"
        "packed3]"
        " SIDE...\n",
        argv[0]);
    return 2;
  }
  const int64_t threads = o.threads > 0 ? o.threads : usable_cpus();
  const double moves = static_cast<double>(o.points) * static_cast<double>(o.moves);
  engine_tuning& tuning = density_engine_tuning();
  tuning.mode = o.count == "own"      ? count_mode::own_counts
                : o.count == "shared" ? count_mode::shared_counts
                                      : count_mode::automatic;
  // "mode huge group" -> side's index -> the rate of each run
  std::map<std::string, std::vector<std::vector<double>>> rates;
  for (int64_t run = 0; run < o.runs; ++run) {
    for (std::size_t side_index = 0; side_index < o.sides.size(); ++side_index) {
      const int64_t side = o.sides[side_index];
      const landscape l(side, o.window > 0 ? std::min(o.window, side) : side, o, threads);
      if (o.lines > 0 && run == 0) {
        cell_table<uint16_t> table;
        const Status built =
            table.build(l.fitness.data(), l.cells(), l.columns, l.study.shift_size, threads);
        if (!built.is_ok()) return 1;
        std::printf("side %lld (%.3g cells):\n", static_cast<long long>(side),
                    static_cast<double>(l.cells()));
        count_lines(table.data(), l.study, o.group_sizes[0], o.lines, 512 << 10, 8);
        count_lines(table.data(), l.study, o.group_sizes[0], o.lines, 2560 << 10, 16);
      }
      for (const int64_t group : o.group_sizes) {
        tuning.group_points = group;
        for (const char huge : o.huge) {
          tuning.pages = huge == '1' ? page_mode::huge_pages : page_mode::small_pages;
          std::string line;
          for (const std::string& mode : o.modes) {
            measured m;
            const Status status = mode.rfind("engine", 0) == 0
                                      ? time_engine(l, mode == "engine64", &m)
                                      : time_floor(l, mode, huge == '1', group, threads, &m);
            if (!status.is_ok()) {
              std::fprintf(stderr, "%s\n", status.message().c_str());
              return 1;
            }
            const double rate = moves / m.seconds;
            auto& by_side = rates[mode + " huge " + huge + " group " + std::to_string(group)];
            by_side.resize(o.sides.size());
            by_side[side_index].push_back(rate);
            char part[128];
            std::snprintf(part, sizeof part, "  %s %.3g (huge %lld MiB", mode.c_str(), rate,
                          static_cast<long long>(m.huge_mib));
            line += part;
            if (m.build_seconds > 0) {
              std::snprintf(part, sizeof part, ", tables %.3f s, counts' huge %lld MiB after",
                            m.build_seconds, static_cast<long long>(m.counts_huge_mib));
              line += part;
            }
            if (m.free_seconds > 0) {
              std::snprintf(part, sizeof part, ", tables freed in %.3f s", m.free_seconds);
              line += part;
            }
            line += ")";
          }
          std::printf("side %lld (%.3g cells) huge %c group %lld:%s moves/s\n",
                      static_cast<long long>(side), static_cast<double>(l.cells()), huge,
                      static_cast<long long>(group), line.c_str());
          std::fflush(stdout);
        }
      }
    }
  }
  // Medians of the runs, and each side's against the first side's.
  for (const auto& [what, by_side] : rates) {
    std::printf("%-26s median of %lld:", what.c_str(), static_cast<long long>(o.runs));
    for (std::size_t k = 0; k < by_side.size(); ++k) {
      std::printf(" %lld %.3g (%.3f)", static_cast<long long>(o.sides[k]), median(by_side[k]),
                  median(by_side[k]) / median(by_side[0]));
    }
    std::printf("\n");
  }
  return 0;
}
