// The engine's law, seed and counting, tested against exact expectations:
// the compact tables slot by slot against the walk's literal table, walks
// that have one way to go counted exactly, and the visits of many points on
// a small landscape against their expectation propagated through the
// tables, within a Bernstein bound computed from the exact variance of one
// point's visits.
#include "engine/density_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/cell_tables.h"
#include "engine/engine_tuning.h"
#include "engine/point_stream.h"
#include "engine/visit_counts.h"
#include "grid/grid.h"
#include "movement/shift_table.h"
#include "movement/step_law.h"
#include "platform/parallel.h"

namespace {

using ::testing::HasSubstr;

// A landscape with its starts, owning what a study points to.
struct landscape {
  int64_t rows = 0;
  int64_t columns = 0;
  std::vector<double> fitness;
  std::vector<start_position> starts;

  density_study study(int64_t points, int64_t moves, int64_t shift, uint64_t seed) const {
    density_study s = study_of(fitness.data(), {rows, columns}, starts);
    s.num_of_point = points;
    s.num_of_move = moves;
    s.shift_size = shift;
    s.seed = seed;
    return s;
  }
};

// rows x columns interior values, framed by zeros.
landscape framed(int64_t rows, int64_t columns, const std::vector<double>& interior) {
  landscape l;
  l.rows = rows + 2;
  l.columns = columns + 2;
  l.fitness.assign(static_cast<std::size_t>(l.rows * l.columns), 0.0);
  for (int64_t x = 0; x < rows; ++x) {
    for (int64_t y = 0; y < columns; ++y) {
      l.fitness[static_cast<std::size_t>((x + 1) * l.columns + y + 1)] =
          interior[static_cast<std::size_t>(x * columns + y)];
    }
  }
  return l;
}

std::vector<uint64_t> visits_of(const density_study& study, const density_hooks& hooks = {}) {
  std::vector<uint64_t> visits(static_cast<std::size_t>(study.rows * study.columns), 7);
  const Status status = count_visits(study, hooks, visits.data());
  EXPECT_TRUE(status.is_ok()) << status.message();
  return visits;
}

// The same visits through the 32-bit counts with their carries.
std::vector<uint64_t> compact_visits_of(const density_study& study,
                                        const density_hooks& hooks = {}) {
  visit_counts counts;
  EXPECT_TRUE(counts.allocate(study.rows * study.columns).is_ok());
  const Status status = count_visits(study, hooks, &counts);
  EXPECT_TRUE(status.is_ok()) << status.message();
  std::vector<uint64_t> visits(static_cast<std::size_t>(study.rows * study.columns));
  counts.widen(0, study.rows * study.columns, visits.data());
  return visits;
}

std::vector<int32_t> walks_of(const density_study& study) {
  std::vector<int32_t> positions(
      static_cast<std::size_t>(points_of_share(study) * moves_of_point(study) * 2), -7);
  const Status status = record_walks(study, {}, positions.data());
  EXPECT_TRUE(status.is_ok()) << status.message();
  return positions;
}

uint64_t total(const std::vector<uint64_t>& visits) {
  return std::accumulate(visits.begin(), visits.end(), uint64_t{0});
}

// The slot counts of a cell's literal table: counts[d - 1] slots hold d.
std::vector<int64_t> slot_counts(const landscape& l, int64_t cell, int64_t shift) {
  std::vector<int64_t> counts(kDirections, 0);
  if (l.fitness[static_cast<std::size_t>(cell)] == 0) {
    counts[kStay - 1] = shift;
    return counts;
  }
  const shift_table table =
      build_shift_table(cell_chances(l.fitness.data(), 1, cell, l.columns), shift);
  for (int64_t r = 0; r < shift; ++r) ++counts[direction_of_slot(table, r) - 1];
  return counts;
}

// Slot r of the compact form holds the direction of the walk's slot
// compact_slot_source(r), and that map takes every slot of the walk's
// table once.
template <class End>
void expect_tables_match_literal(const landscape& l, int64_t shift, int64_t slots_per_cell) {
  cell_table<End> table;
  ASSERT_TRUE(table.build(l.fitness.data(), l.rows * l.columns, l.columns, shift, 3).is_ok());
  const step_offsets steps = steps_for_width(l.columns);
  std::mt19937_64 pick(shift);
  for (int64_t cell = 0; cell < l.rows * l.columns; ++cell) {
    const shift_table literal =
        l.fitness[static_cast<std::size_t>(cell)] == 0
            ? build_shift_table(move_chances{}, shift)
            : build_shift_table(cell_chances(l.fitness.data(), 1, cell, l.columns), shift);
    // Every slot of small tables; the slots around every run's end, where
    // it lies in either table, and random ones, of large ones.
    std::vector<int64_t> slots;
    if (shift <= slots_per_cell) {
      for (int64_t r = 0; r < shift; ++r) slots.push_back(r);
      std::vector<int64_t> sources;
      for (const int64_t r : slots) sources.push_back(compact_slot_source(literal.ends, shift, r));
      std::sort(sources.begin(), sources.end());
      ASSERT_EQ(sources, slots) << "cell " << cell << " shift " << shift;
    } else {
      const int64_t padding = shift - literal.ends[8];
      for (int k = 0; k < kDirections; ++k) {
        for (const int64_t end : {literal.ends[k], literal.ends[k] + padding}) {
          if (end >= 1) slots.push_back(end - 1);
          if (end < shift) slots.push_back(end);
          if (end < shift - 1) slots.push_back(end + 1);
        }
      }
      for (int64_t k = 0; k < slots_per_cell; ++k)
        slots.push_back(static_cast<int64_t>(pick() % static_cast<uint64_t>(shift)));
      slots.push_back(shift - 1);
    }
    for (const int64_t r : slots) {
      const int passed = sums_passed(table.data()[cell], static_cast<uint64_t>(r));
      const int64_t source = compact_slot_source(literal.ends, shift, r);
      ASSERT_TRUE(source >= 0 && source < shift)
          << "cell " << cell << " shift " << shift << " slot " << r;
      const int d = direction_of_slot(literal, source);
      ASSERT_EQ(steps.by_passed[passed], direction_offset(d, l.columns))
          << "cell " << cell << " shift " << shift << " slot " << r;
      ASSERT_EQ(passed + 1, d);
    }
  }
}

// Fitness values of many magnitudes, zeros and a NaN among them, so that
// tables have empty runs, clipped runs and padding stays.
landscape mixed_landscape() {
  std::mt19937_64 values(42);
  std::vector<double> interior(6 * 7);
  for (std::size_t k = 0; k < interior.size(); ++k) {
    const uint64_t v = values();
    interior[k] =
        v % 5 == 0 ? 0.0
                   : std::ldexp(static_cast<double>(v % 1000 + 1), static_cast<int>(v % 20) - 10);
  }
  interior[9] = NAN;
  interior[20] = -3;
  return framed(6, 7, interior);
}

TEST(DensityCellTables, EverySlotHoldsTheLiteralTablesDirection) {
  const landscape l = mixed_landscape();
  for (const int64_t shift : {1, 2, 3, 7, 10, 100, 1000, 4096, 65535}) {
    expect_tables_match_literal<uint16_t>(l, shift, 5000);
  }
  for (const int64_t shift :
       {int64_t{1}, int64_t{9}, int64_t{65536}, int64_t{1} << 27, (int64_t{1} << 32) - 1}) {
    expect_tables_match_literal<uint32_t>(l, shift, 200);
  }
  for (const int64_t shift :
       {int64_t{1}, int64_t{10}, int64_t{1} << 32, int64_t{1} << 40, INT64_MAX}) {
    expect_tables_match_literal<uint64_t>(l, shift, 200);
  }
}

// A build in bands hands back the fitness values of the cells before each
// band's reach, and never reads them again: values overwritten as soon as
// they are handed back give the same tables as the values kept. The bands
// end inside rows, on a row's end and past the last cell.
TEST(DensityCellTables, ValuesHandedBackAreNotReadAgain) {
  std::mt19937_64 values(5);
  const int64_t side = 23;
  std::vector<double> interior(static_cast<std::size_t>(side * side));
  for (double& v : interior) v = values() % 7 == 0 ? 0.0 : static_cast<double>(values() % 1000 + 1);
  const landscape kept = framed(side, side, interior);
  const int64_t cells = kept.rows * kept.columns;
  cell_table<uint16_t> reference;
  ASSERT_TRUE(reference.build(kept.fitness.data(), cells, kept.columns, 1000, 3).is_ok());
  engine_tuning& tuning = density_engine_tuning();
  for (const int64_t band :
       {int64_t{1}, int64_t{7}, kept.columns, int64_t{100}, cells - 1, cells, cells + 5}) {
    tuning.band_cells = band;
    std::vector<double> fitness = kept.fitness;
    std::vector<int64_t> told;
    cell_table<uint16_t> table;
    ASSERT_TRUE(table
                    .build(fitness.data(), cells, kept.columns, 1000, 3,
                           [&](int64_t n) {
                             for (int64_t i = told.empty() ? 0 : told.back(); i < n; ++i) {
                               fitness[static_cast<std::size_t>(i)] = 1e300;
                             }
                             told.push_back(n);
                           })
                    .is_ok());
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), cells) << "band " << band;
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << "band " << band;
    EXPECT_EQ(std::memcmp(table.data(), reference.data(), static_cast<std::size_t>(cells) * 16), 0)
        << "band " << band;
  }
  tuning = engine_tuning();
}

TEST(DensityCellTables, WidthFollowsTheShiftSize) {
  EXPECT_EQ(end_width_for(1), end_width::k16);
  EXPECT_EQ(end_width_for(65535), end_width::k16);
  EXPECT_EQ(end_width_for(65536), end_width::k32);
  EXPECT_EQ(end_width_for((int64_t{1} << 32) - 1), end_width::k32);
  EXPECT_EQ(end_width_for(int64_t{1} << 32), end_width::k64);
}

TEST(DensityPointStream, FollowsThePublishedDesigns) {
  // SplitMix64 from 0 gives 0xe220a8397b1dcdaf first; xoshiro256** from
  // the state {1, 2, 3, 4} gives 11520, 0, 1509978240, 1215971899390074240.
  EXPECT_EQ(splitmix64_output(0, 1), 0xe220a8397b1dcdafULL);
  point_stream g{{1, 2, 3, 4}};
  EXPECT_EQ(next_output(g), 11520u);
  EXPECT_EQ(next_output(g), 0u);
  EXPECT_EQ(next_output(g), 1509978240u);
  EXPECT_EQ(next_output(g), 1215971899390074240u);
  // Point 1's state is SplitMix64's outputs 5 to 8.
  const point_stream p = stream_of_point(99, 1);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(p.s[k], splitmix64_output(99, 5 + k));
  // Its 32-bit words: each output's low half, then its high half.
  point_words words{p};
  point_stream outputs = p;
  for (int k = 0; k < 3; ++k) {
    const uint64_t x = next_output(outputs);
    EXPECT_EQ(next_word(words), static_cast<uint32_t>(x));
    EXPECT_EQ(next_word(words), static_cast<uint32_t>(x >> 32));
  }
}

TEST(DensityPointStream, SlotsAreUniformWithoutBias) {
  // bound 3 * 2^62: x * bound has a low word below 2^64 mod bound (2^62)
  // for a quarter of all x; without rejection slots from 2^63 on would take
  // a third more than their share.
  const uint64_t bound = uint64_t{3} << 62;
  ASSERT_EQ(rejection_threshold(bound), uint64_t{1} << 62);
  point_stream g = stream_of_point(5, 0);
  int high = 0;
  constexpr int kDraws = 120000;
  for (int k = 0; k < kDraws; ++k)
    high += draw_slot(g, bound, rejection_threshold(bound)) >= (uint64_t{1} << 63) ? 1 : 0;
  // A third expected; Hoeffding: |high - 40000| < 2000 fails with
  // probability below 2 exp(-2 * 2000^2 / 120000) ~ 2e-29.
  EXPECT_NEAR(high, kDraws / 3, 2000);

  // The same on 32-bit words, bound 3 * 2^30.
  const uint32_t narrow = uint32_t{3} << 30;
  ASSERT_EQ(narrow_rejection_threshold(narrow), uint32_t{1} << 30);
  point_words w{stream_of_point(5, 1)};
  high = 0;
  for (int k = 0; k < kDraws; ++k) {
    high += draw_narrow_slot(w, narrow, narrow_rejection_threshold(narrow)) >= (uint32_t{1} << 31)
                ? 1
                : 0;
  }
  EXPECT_NEAR(high, kDraws / 3, 2000);
}

// A corridor along direction d: cells whose fitness grows a billionfold
// a step, so that each cell's table sends every slot on to the next (the
// back and side chances round to no slot) and the last cell keeps its
// points.
struct corridor_case {
  int d;
  int64_t dx, dy;
};

TEST(DensityOneWay, PointsFollowTheOnlyDirectionAndStopAtTheEnd) {
  const corridor_case cases[] = {{kTop, -1, 0},        {kBottom, 1, 0},     {kLeft, 0, -1},
                                 {kRight, 0, 1},       {kRightTop, -1, 1},  {kLeftTop, -1, -1},
                                 {kRightBottom, 1, 1}, {kLeftBottom, 1, -1}};
  constexpr int64_t kLength = 6, kSide = 8;
  for (const corridor_case& c : cases) {
    std::vector<double> interior(kSide * kSide, 0.0);
    const int64_t x0 = c.dx < 0 ? kSide - 1 : 0, y0 = c.dy < 0 ? kSide - 1 : 0;
    for (int64_t k = 0; k < kLength; ++k) {
      interior[static_cast<std::size_t>((x0 + k * c.dx) * kSide + y0 + k * c.dy)] =
          std::pow(1e9, static_cast<double>(k));
    }
    landscape l = framed(kSide, kSide, interior);
    l.starts.assign(40, start_position{x0, y0});
    l.starts[1] = start_position{x0 + 2 * c.dx, y0 + 2 * c.dy};  // two cells in
    constexpr int64_t kMoves = 10;
    density_study study = l.study(40, kMoves, 1000, 3);
    study.threads = 4;
    const std::vector<uint64_t> visits = visits_of(study);
    for (int64_t k = 0; k < kLength; ++k) {
      const int64_t cell = (x0 + k * c.dx + 1) * l.columns + y0 + k * c.dy + 1;
      // 39 points pass every cell once and wait at the last; one starts at
      // the third.
      uint64_t expected = k == kLength - 1 ? 40 * (kMoves + 1) - 39 * (kLength - 1) - (kLength - 3)
                                           : (k < 2 ? 39 : 40);
      EXPECT_EQ(visits[static_cast<std::size_t>(cell)], expected)
          << "direction " << c.d << " cell " << k;
    }
    EXPECT_EQ(total(visits), 40u * (kMoves + 1));
    const std::vector<int32_t> positions = walks_of(study);
    for (int64_t m = 0; m < kMoves; ++m) {
      const int64_t k = std::min(m + 1, kLength - 1);
      EXPECT_EQ(positions[static_cast<std::size_t>(m * 2)], x0 + k * c.dx) << "direction " << c.d;
      EXPECT_EQ(positions[static_cast<std::size_t>(m * 2 + 1)], y0 + k * c.dy)
          << "direction " << c.d;
    }
  }
}

// The exact law of the visits of one point from `start` over `moves`
// moves, through the slot counts of the literal tables: the mean visits of
// every cell and their variance, which counts the correlation between the
// moves of one walk.
struct visit_law {
  std::vector<double> mean;
  std::vector<double> variance;
};

visit_law exact_law(const landscape& l, int64_t start, int64_t moves, int64_t shift) {
  const auto n = static_cast<std::size_t>(l.rows * l.columns);
  // step[c]: (target, chance) pairs.
  std::vector<std::vector<std::pair<std::size_t, double>>> step(n);
  for (std::size_t c = 0; c < n; ++c) {
    const std::vector<int64_t> counts = slot_counts(l, static_cast<int64_t>(c), shift);
    for (int d = 1; d <= kDirections; ++d) {
      if (counts[d - 1] == 0) continue;
      step[c].push_back(
          {static_cast<std::size_t>(static_cast<int64_t>(c) + direction_offset(d, l.columns)),
           static_cast<double>(counts[d - 1]) / static_cast<double>(shift)});
    }
  }
  auto advance = [&](const std::vector<double>& p) {
    std::vector<double> next(n, 0.0);
    for (std::size_t c = 0; c < n; ++c) {
      if (p[c] == 0) continue;
      for (const auto& [to, chance] : step[c]) next[to] += p[c] * chance;
    }
    return next;
  };
  // dist[m]: the distribution after m moves.
  std::vector<std::vector<double>> dist(static_cast<std::size_t>(moves + 1));
  dist[0].assign(n, 0.0);
  dist[0][static_cast<std::size_t>(start)] = 1;
  for (int64_t m = 1; m <= moves; ++m)
    dist[static_cast<std::size_t>(m)] = advance(dist[static_cast<std::size_t>(m - 1)]);
  // back[k][c]: the chance of standing on c again k moves after standing
  // on c.
  std::vector<std::vector<double>> back(static_cast<std::size_t>(moves + 1),
                                        std::vector<double>(n));
  for (std::size_t c = 0; c < n; ++c) {
    std::vector<double> p(n, 0.0);
    p[c] = 1;
    for (int64_t k = 0; k <= moves; ++k) {
      back[static_cast<std::size_t>(k)][c] = p[c];
      p = advance(p);
    }
  }
  visit_law law;
  law.mean.assign(n, 0.0);
  law.variance.assign(n, 0.0);
  for (std::size_t c = 0; c < n; ++c) {
    double mean = 0, square = 0;
    for (int64_t m = 0; m <= moves; ++m) {
      const double p = dist[static_cast<std::size_t>(m)][c];
      mean += p;
      square += p;
      for (int64_t later = m + 1; later <= moves; ++later) {
        square += 2 * p * back[static_cast<std::size_t>(later - m)][c];
      }
    }
    law.mean[c] = mean;
    law.variance[c] = square - mean * mean;
  }
  return law;
}

TEST(DensityLaw, VisitsOfManyPointsMeetTheirExactExpectation) {
  // Distinct values, so that every direction has its own chance, and a
  // coarse table, so that the table's rounding shows.
  const landscape base = framed(3, 4, {1, 2, 3, 4, 9, 1, 0.5, 6, 2, 7, 3, 1});
  struct law_case {
    int64_t shift;
    int64_t moves;
  };
  for (const law_case& c : {law_case{7, 6}, law_case{1000, 6}, law_case{3, 12}}) {
    landscape l = base;
    constexpr int64_t kPoints = 200000;
    l.starts.assign(kPoints, start_position{1, 1});
    density_study study = l.study(kPoints, c.moves, c.shift, 2024);
    const std::vector<uint64_t> visits = visits_of(study);
    ASSERT_EQ(total(visits), static_cast<uint64_t>(kPoints * (c.moves + 1)));
    const visit_law law = exact_law(l, 2 * l.columns + 2, c.moves, c.shift);
    for (std::size_t cell = 0; cell < visits.size(); ++cell) {
      // Bernstein: the sum of kPoints independent visit counts, each within
      // moves + 1 of its mean, strays t from its mean with probability at
      // most 2 exp(-t^2 / (2 (N var + b t / 3))); t is set for 1e-12.
      const double n_var = kPoints * law.variance[cell];
      const double b = static_cast<double>(c.moves + 1);
      const double log_term = std::log(2e12);
      const double t = (2 * b * log_term / 3 +
                        std::sqrt(std::pow(2 * b * log_term / 3, 2) + 8 * log_term * n_var)) /
                       2;
      EXPECT_NEAR(static_cast<double>(visits[cell]), kPoints * law.mean[cell], t)
          << "cell " << cell << " shift " << c.shift << " moves " << c.moves;
    }
  }
}

TEST(DensityLaw, EveryRecordedStepIsOneItsTableAllows) {
  const landscape base = framed(3, 4, {1, 2, 3, 4, 9, 1, 0.5, 6, 2, 7, 3, 1});
  landscape l = base;
  l.starts.assign(300, start_position{0, 3});
  const density_study study = l.study(300, 50, 10, 8);
  const std::vector<int32_t> positions = walks_of(study);
  for (int64_t j = 0; j < 300; ++j) {
    int64_t cell = 1 * l.columns + 4;
    for (int64_t m = 0; m < 50; ++m) {
      const int32_t* at = &positions[static_cast<std::size_t>((j * 50 + m) * 2)];
      const int64_t next = (at[0] + 1) * l.columns + at[1] + 1;
      const std::vector<int64_t> counts = slot_counts(l, cell, 10);
      bool allowed = false;
      for (int d = 1; d <= kDirections; ++d)
        allowed |= counts[d - 1] > 0 && cell + direction_offset(d, l.columns) == next;
      ASSERT_TRUE(allowed) << "point " << j << " move " << m;
      cell = next;
    }
  }
}

// A study big enough for every thread to take several groups.
landscape random_landscape(int64_t side, int64_t starts, uint64_t seed) {
  std::mt19937_64 values(seed);
  std::vector<double> interior(static_cast<std::size_t>(side * side));
  for (double& v : interior) v = static_cast<double>(values() % 100);
  landscape l = framed(side, side, interior);
  for (int64_t k = 0; k < starts; ++k) {
    l.starts.push_back(
        start_position{static_cast<int64_t>(values() % static_cast<uint64_t>(side)),
                       static_cast<int64_t>(values() % static_cast<uint64_t>(side))});
  }
  return l;
}

TEST(DensitySeed, SameSeedSameVisitsOnAnyThreadsSharesAndCounters) {
  const landscape l = random_landscape(30, 500, 1);
  density_study study = l.study(413, 700, 1000, 77);
  study.threads = 1;
  const std::vector<uint64_t> one = visits_of(study);
  EXPECT_EQ(total(one), 413u * 701u);
  engine_tuning& tuning = density_engine_tuning();
  for (const count_mode mode :
       {count_mode::automatic, count_mode::own_counts, count_mode::shared_counts}) {
    tuning.mode = mode;
    for (const int64_t threads : {2, 15, 0}) {
      study.threads = threads;
      EXPECT_EQ(visits_of(study), one) << "threads " << threads;
      EXPECT_EQ(compact_visits_of(study), one) << "threads " << threads << ", 32-bit counts";
    }
  }
  tuning = engine_tuning();
  // Shares of 1, 2 and 5 processes add up to the whole.
  for (const int64_t processes : {2, 5}) {
    std::vector<uint64_t> sum(one.size(), 0);
    for (int64_t p = 0; p < processes; ++p) {
      density_study share = study;
      share.first_point = p;
      share.point_stride = processes;
      const std::vector<uint64_t> part = visits_of(share);
      for (std::size_t c = 0; c < sum.size(); ++c) sum[c] += part[c];
    }
    EXPECT_EQ(sum, one) << processes << " processes";
  }
  study.seed = 78;
  EXPECT_NE(visits_of(study), one);
}

// -threads far beyond the CPUs walks on no more threads than can help, with
// the same visits.
TEST(DensitySeed, AskingForMoreThreadsThanCanHelpWalksOnFewer) {
  const int64_t points = thread_limit() + 50;
  const landscape l = random_landscape(20, points, 4);
  density_study study = l.study(points, 400, 1000, 9);
  study.threads = 1;
  const std::vector<uint64_t> one = visits_of(study);
  study.threads = int64_t{1} << 40;
  EXPECT_EQ(visits_of(study), one);
  EXPECT_LE(pool_threads_started(), thread_limit());
}

TEST(DensitySeed, RecordedWalksAreTheCountedOnes) {
  const landscape l = random_landscape(20, 100, 2);
  for (const int64_t shift : {int64_t{1000}, int64_t{5000}, int64_t{100000}, int64_t{1} << 33}) {
    density_study study = l.study(100, 300, shift, 5);
    study.threads = 4;
    const std::vector<uint64_t> counted = visits_of(study);
    study.threads = 3;
    const std::vector<int32_t> positions = walks_of(study);
    std::vector<uint64_t> recounted(counted.size(), 0);
    for (int64_t j = 0; j < 100; ++j) {
      ++recounted[static_cast<std::size_t>((l.starts[j].x + 1) * l.columns + l.starts[j].y + 1)];
    }
    for (std::size_t k = 0; k < positions.size(); k += 2) {
      ++recounted[static_cast<std::size_t>((positions[k] + 1) * l.columns + positions[k + 1] + 1)];
    }
    EXPECT_EQ(recounted, counted) << "shift " << shift;
  }
}

// The final counts are where the recorded walks end (the start for a walk
// of no moves), a point on a zero cell included, on either counter, any
// threads and any share of points, and the visits beside them are the
// same as without them.
TEST(DensityFinal, CountsArePointsLastCellsOfTheRecordedWalks) {
  landscape l = random_landscape(20, 150, 3);
  l.fitness[static_cast<std::size_t>((l.starts[7].x + 1) * l.columns + l.starts[7].y + 1)] = 0;
  const std::size_t cells = l.fitness.size();
  struct study_case {
    int64_t moves, shift, threads, first, stride;
  };
  const study_case cases[] = {{300, 1000, 1, 0, 1},    {300, 1000, 15, 0, 1},
                              {2, 7, 4, 0, 1},         {0, 1000, 3, 0, 1},
                              {5000, 100000, 0, 0, 1}, {300, int64_t{1} << 33, 2, 0, 1},
                              {300, 1000, 4, 1, 3}};
  for (const study_case& c : cases) {
    density_study study = l.study(150, c.moves, c.shift, 11);
    study.threads = c.threads;
    study.first_point = c.first;
    study.point_stride = c.stride;
    const int64_t points = points_of_share(study);
    std::vector<uint64_t> expected(cells, 0);
    const std::vector<int32_t> positions = walks_of(study);
    for (int64_t j = 0; j < points; ++j) {
      const start_position at =
          c.moves == 0
              ? l.starts[static_cast<std::size_t>(point_of_share(study, j))]
              : start_position{
                    positions[static_cast<std::size_t>((j * c.moves + c.moves - 1) * 2)],
                    positions[static_cast<std::size_t>((j * c.moves + c.moves - 1) * 2 + 1)]};
      ++expected[static_cast<std::size_t>((at.x + 1) * l.columns + at.y + 1)];
    }
    const std::string what = "moves " + std::to_string(c.moves) + " shift " +
                             std::to_string(c.shift) + " threads " + std::to_string(c.threads);
    const std::vector<uint64_t> plain = visits_of(study);
    for (const bool compact : {false, true}) {
      std::vector<uint64_t> final_counts(cells, 9);
      std::vector<uint64_t> visits(cells, 7);
      visit_counts counts;
      ASSERT_TRUE(counts.allocate(static_cast<int64_t>(cells)).is_ok());
      const Status status = compact ? count_visits(study, {}, &counts, final_counts.data())
                                    : count_visits(study, {}, visits.data(), final_counts.data());
      ASSERT_TRUE(status.is_ok()) << status.message();
      if (compact) counts.widen(0, static_cast<int64_t>(cells), visits.data());
      EXPECT_EQ(final_counts, expected) << what << (compact ? ", 32-bit counts" : "");
      EXPECT_EQ(total(final_counts), static_cast<uint64_t>(points)) << what;
      EXPECT_EQ(visits, plain) << what;
    }
  }
  // The point on the zero cell never leaves it.
  density_study study = l.study(150, 400, 1000, 11);
  std::vector<uint64_t> visits(cells), final_counts(cells);
  ASSERT_TRUE(count_visits(study, {}, visits.data(), final_counts.data()).is_ok());
  const std::size_t zero = (l.starts[7].x + 1) * l.columns + l.starts[7].y + 1;
  EXPECT_GE(final_counts[zero], 1u);
  EXPECT_GE(visits[zero], 401u);
  EXPECT_FALSE(count_visits(study, {}, visits.data(), visits.data()).is_ok());
}

TEST(DensitySeed, ACellVisitedPastSixteenBitsKeepsEveryVisit) {
  // Point 0 stands on a zero cell for good; its count wraps the workers'
  // 16-bit counts once or twice, or just misses, and the others walk on.
  landscape l = random_landscape(6, 4, 7);
  l.fitness[static_cast<std::size_t>(3 * l.columns + 3)] = 0;
  l.starts[0] = {2, 2};
  engine_tuning& tuning = density_engine_tuning();
  for (const int64_t moves : {65534, 65535, 65536, 131071, 200000}) {
    for (const count_mode mode : {count_mode::own_counts, count_mode::shared_counts}) {
      tuning.mode = mode;
      density_study study = l.study(4, moves, 100, 3);
      study.threads = 2;
      const std::vector<uint64_t> visits = visits_of(study);
      EXPECT_EQ(visits[static_cast<std::size_t>(3 * l.columns + 3)],
                static_cast<uint64_t>(moves + 1));
      EXPECT_EQ(total(visits), static_cast<uint64_t>(4 * (moves + 1))) << moves;
      EXPECT_EQ(compact_visits_of(study), visits) << moves;
    }
  }
  tuning = engine_tuning();
}

// The 32-bit counts take the visits onto what they hold: a trap cell whose
// count starts just below 2^32 passes it, by single visits on the shared
// counts and by the workers' 16-bit carries and their final sum on their own
// counts, and keeps every visit.
TEST(DensitySeed, ACellVisitedPastThirtyTwoBitsKeepsEveryVisit) {
  landscape l = random_landscape(6, 4, 7);
  const int64_t trap = 3 * l.columns + 3;
  l.fitness[static_cast<std::size_t>(trap)] = 0;
  l.starts[0] = {2, 2};
  const int64_t cells = l.rows * l.columns;
  engine_tuning& tuning = density_engine_tuning();
  const uint64_t k32 = uint64_t{1} << 32;
  // 196708: the workers' three carries leave it 100 short, and their final
  // sum passes it.
  for (const uint64_t below :
       {uint64_t{1}, uint64_t{1000}, uint64_t{70000}, uint64_t{150000}, uint64_t{196708}}) {
    for (const count_mode mode : {count_mode::own_counts, count_mode::shared_counts}) {
      tuning.mode = mode;
      density_study study = l.study(4, 200000, 100, 3);
      study.threads = 2;
      const std::vector<uint64_t> expected = visits_of(study);
      visit_counts counts;
      ASSERT_TRUE(counts.allocate(cells).is_ok());
      counts.add_wide(trap, k32 - below);
      ASSERT_TRUE(count_visits(study, {}, &counts).is_ok());
      std::vector<uint64_t> visits(static_cast<std::size_t>(cells));
      counts.widen(0, cells, visits.data());
      EXPECT_EQ(visits[static_cast<std::size_t>(trap)], k32 - below + 200001) << below;
      visits[static_cast<std::size_t>(trap)] -= k32 - below;
      EXPECT_EQ(visits, expected) << below;
      EXPECT_EQ(counts.carried_cells(), 1u);
    }
  }
  tuning = engine_tuning();
}

TEST(DensityChecks, RefuseWithTheProgramsTexts) {
  const landscape good = random_landscape(4, 3, 3);
  struct check_case {
    const char* what;
    std::function<void(landscape&, density_study&)> spoil;
    const char* text;
  };
  const check_case cases[] = {
      {"no table", [](landscape&, density_study& s) { s.shift_size = 0; },
       "invalid value \"0\" for flag -shift_size: must be at least 1 when -num_of_move is "
       "positive"},
      {"frame",
       [](landscape& l, density_study& s) {
         l.fitness[3 * 6 + 5] = 2.5;
         s.fitness = l.fitness.data();
       },
       "m.txt line 4 field 6: \"2.5\" is on the border: the matrix needs a zero frame"},
      {"too few", [](landscape&, density_study& s) { s.num_of_point = 5; },
       "c.txt holds 3 start positions, but -num_of_point asks for 5"},
      {"off grid",
       [](landscape& l, density_study& s) {
         l.starts[1] = {2, 5};
         s.starts = l.starts.data();
       },
       "c.txt line 2: start position 2 5 lies outside the grid, whose x runs from -1 to 4 and y "
       "from -1 to 4"},
      {"visits",
       [](landscape&, density_study& s) {
         s.num_of_move = INT64_MAX;
         s.num_of_point = 3;
       },
       "3 points of 9223372036854775807 moves make more visits than 64 bits count"},
  };
  for (const check_case& c : cases) {
    landscape l = good;
    density_study study = l.study(3, 5, 10, 1);
    study.fitness_name = "m.txt";
    study.starts_name = "c.txt";
    c.spoil(l, study);
    std::vector<uint64_t> visits(36);
    const Status status = count_visits(study, {}, visits.data());
    ASSERT_FALSE(status.is_ok()) << c.what;
    EXPECT_THAT(status.message(), HasSubstr(c.text)) << c.what;
    EXPECT_EQ(status.kind(), status_kind::kBadInput) << c.what;
    EXPECT_FALSE(is_interrupted(status));
  }
  // Positions beyond what any memory holds are a want of memory, refused
  // before the caller's buffer is looked at.
  landscape l = good;
  density_study study = l.study(3, INT64_MAX / 4, 10, 1);
  const Status status = record_walks(study, {}, nullptr);
  EXPECT_EQ(status.message(),
            "3 points of 2305843009213693951 moves have more positions than memory holds");
  EXPECT_EQ(status.kind(), status_kind::kOutOfMemory);
  // The kind, not the text, tells a stop.
  EXPECT_FALSE(is_interrupted(Status::error(std::string(kInterrupted))));
}

TEST(DensityHooks, AStopEndsTheWalkAndHooksRunOnTheCallingThread) {
  const landscape l = random_landscape(10, 64, 4);
  // So many moves that only a stop can end the walk: a stop that is not
  // polled, or not obeyed, hangs the test.
  density_study study = l.study(64, INT64_MAX / 128, 1000, 1);
  study.threads = 4;
  const std::thread::id caller = std::this_thread::get_id();
  bool other_thread = false;
  uint64_t moves_seen = 0;
  density_hooks hooks;
  hooks.progress = [&](const density_progress& p) {
    other_thread |= std::this_thread::get_id() != caller;
    moves_seen = p.moves_done;
  };
  hooks.stop = [&] {
    other_thread |= std::this_thread::get_id() != caller;
    return moves_seen > 0;
  };
  std::vector<uint64_t> visits(static_cast<std::size_t>(l.rows * l.columns));
  const Status status = count_visits(study, hooks, visits.data());
  EXPECT_TRUE(is_interrupted(status)) << status.message();
  EXPECT_EQ(status.message(), kInterrupted);
  EXPECT_FALSE(other_thread);
  EXPECT_GT(moves_seen, 0u);

  // A stop asked for before the walk leaves it unwalked.
  hooks.stop = [] { return true; };
  EXPECT_TRUE(is_interrupted(record_walks(l.study(1, 5, 10, 1), hooks, nullptr)));
}

// A walk on the calling thread alone, as when no thread can be started,
// polls the stop hook as it walks: an endless walk ends at the stop (a
// stop that is not polled hangs the test).
TEST(DensityHooks, AWalkOnTheCallingThreadPollsTheStopToo) {
  const landscape l = random_landscape(10, 8, 6);
  const density_study study = l.study(8, INT64_MAX / 16, 1000, 1);
  engine_tuning& tuning = density_engine_tuning();
  tuning.on_calling_thread = true;
  int polls = 0;
  density_hooks hooks;
  hooks.stop = [&] { return ++polls >= 3; };
  std::vector<uint64_t> visits(static_cast<std::size_t>(l.rows * l.columns));
  const Status status = count_visits(study, hooks, visits.data());
  tuning = engine_tuning();
  EXPECT_TRUE(is_interrupted(status)) << status.message();
  EXPECT_EQ(polls, 3);
}

TEST(DensityHooks, TheLastProgressCountsEverything) {
  const landscape l = random_landscape(10, 50, 5);
  const density_study study = l.study(50, 1000, 100, 9);
  density_progress last;
  int calls = 0;
  density_hooks hooks;
  hooks.progress = [&](const density_progress& p) {
    last = p;
    ++calls;
  };
  visits_of(study, hooks);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(last.points_done, 50);
  EXPECT_EQ(last.points_total, 50);
  EXPECT_EQ(last.moves_done, 50000u);
  EXPECT_EQ(last.moves_total, 50000u);
}

TEST(DensityEdges, NoMovesCountsTheStartsAndNoPointsNothing) {
  landscape l = random_landscape(5, 4, 6);
  l.starts[2] = {-1, -1};  // on the frame: a start, though never a move's
  const std::vector<uint64_t> visits = visits_of(l.study(4, 0, 0, 1));
  EXPECT_EQ(total(visits), 4u);
  EXPECT_EQ(visits[0], 1u);
  EXPECT_EQ(total(visits_of(l.study(0, 100, 10, 1))), 0u);
  EXPECT_EQ(total(visits_of(l.study(-3, 100, 10, 1))), 0u);
}

// The pinned studies (e2e/pinned/studies.txt, beside this folder's parent):
// the counts and walks of a seed that every build must give, so that a
// change of the streams cannot pass unseen (docs/CHANGES.md).
const std::string kPinned = [] {
  const std::string here = __FILE__;  // the absolute path CMake compiles
  const std::string folder = here.substr(0, here.rfind('/'));
  return folder.substr(0, folder.rfind('/')) + "/e2e/pinned/";
}();

// Whitespace-separated values of a text file, line by line.
template <class T>
std::vector<std::vector<T>> lines_of_values(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<T>> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    lines.emplace_back();
    for (T value; fields >> value;) lines.back().push_back(value);
  }
  return lines;
}

TEST(DensityPinned, CountsAndWalksOfASeedAreTheCommittedOnes) {
  const auto rows = lines_of_values<double>(kPinned + "landscape.txt");
  ASSERT_FALSE(rows.empty()) << kPinned;
  landscape l;
  l.rows = static_cast<int64_t>(rows.size());
  l.columns = static_cast<int64_t>(rows[0].size());
  for (const auto& row : rows) l.fitness.insert(l.fitness.end(), row.begin(), row.end());
  for (const auto& start : lines_of_values<int64_t>(kPinned + "starts.txt")) {
    l.starts.push_back({start.at(0), start.at(1)});
  }
  std::ifstream table(kPinned + "studies.txt");
  int studies = 0;
  engine_tuning& tuning = density_engine_tuning();
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, kind;
    int64_t points = 0, moves = 0, shift = 0;
    uint64_t seed = 0;
    fields >> name >> kind >> points >> moves >> shift >> seed;
    ASSERT_TRUE(fields) << line;
    ++studies;
    density_study study = l.study(points, moves, shift, seed);
    if (kind == "visits") {
      std::vector<uint64_t> expected;
      for (const auto& row : lines_of_values<uint64_t>(kPinned + name + ".txt")) {
        expected.insert(expected.end(), row.begin(), row.end());
      }
      for (const count_mode mode :
           {count_mode::automatic, count_mode::own_counts, count_mode::shared_counts}) {
        tuning.mode = mode;
        for (const int64_t threads : {1, 4}) {
          study.threads = threads;
          EXPECT_EQ(visits_of(study), expected) << name << ", " << threads << " threads";
          EXPECT_EQ(compact_visits_of(study), expected)
              << name << ", " << threads << " threads, 32-bit counts";
        }
      }
      tuning = engine_tuning();
    } else {
      ASSERT_EQ(kind, "walk") << line;
      // "x,y x,y ...": one line a point.
      std::vector<int32_t> expected;
      std::ifstream in(kPinned + name + ".txt");
      for (std::string position; in >> position;) {
        const std::size_t comma = position.find(',');
        expected.push_back(std::stoi(position.substr(0, comma)));
        expected.push_back(std::stoi(position.substr(comma + 1)));
      }
      for (const int64_t threads : {1, 3}) {
        study.threads = threads;
        EXPECT_EQ(walks_of(study), expected) << name << ", " << threads << " threads";
      }
    }
  }
  EXPECT_GE(studies, 6);
}

}  // namespace
