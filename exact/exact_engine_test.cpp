// The exact engine against the walk's law: a propagation written out here
// from the literal tables of build_shift_table, in long double, within the
// rounding bound of float64; the sampling engine over many points within a
// Bernstein bound; walks with one way to go, whose values are exact; the
// sums; frames and landscapes of one cell; and the same bytes whatever the
// threads, tiles and moves a pass.
#include "exact/exact_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "exact/exact_tuning.h"
#include "grid/grid.h"
#include "movement/shift_table.h"
#include "movement/step_law.h"

namespace {

using ::testing::HasSubstr;

constexpr double kUnit = 0x1p-53;  // the unit roundoff of float64

// A landscape with its starts, owning what a study points to.
struct landscape {
  int64_t rows = 0;
  int64_t columns = 0;
  std::vector<double> fitness;
  std::vector<start_position> starts;

  int64_t cells() const { return rows * columns; }
  density_study study(int64_t moves, int64_t shift, int64_t threads = 0) const {
    density_study s;
    s.fitness = fitness.data();
    s.rows = rows;
    s.columns = columns;
    s.starts = starts.data();
    s.start_count = static_cast<int64_t>(starts.size());
    s.num_of_point = s.start_count;
    s.num_of_move = moves;
    s.shift_size = shift;
    s.threads = threads;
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

// Values of many magnitudes with zeros, a NaN and a negative among them,
// so that tables have empty runs, clipped runs and padding stays; starts
// spread over it, some on zero cells and on the frame.
landscape mixed_landscape(int64_t rows, int64_t columns, uint64_t seed, int64_t points) {
  std::mt19937_64 values(seed);
  std::vector<double> interior(static_cast<std::size_t>(rows * columns));
  for (double& v : interior) {
    const uint64_t r = values();
    v = r % 7 == 0 ? 0.0
                   : std::ldexp(static_cast<double>(r % 1000 + 1), static_cast<int>(r % 12) - 6);
  }
  if (interior.size() > 9) {
    interior[5] = NAN;
    interior[8] = -3;
  }
  landscape l = framed(rows, columns, interior);
  for (int64_t k = 0; k < points; ++k) {
    l.starts.push_back({static_cast<int64_t>(values() % static_cast<uint64_t>(rows + 2)) - 1,
                        static_cast<int64_t>(values() % static_cast<uint64_t>(columns + 2)) - 1});
  }
  return l;
}

struct exact_result {
  std::vector<double> visits;
  std::vector<double> final;
};

exact_result exact_of(const density_study& study, const density_hooks& hooks = {}) {
  exact_result r;
  r.visits.assign(static_cast<std::size_t>(study.rows * study.columns), 7.0);
  r.final.assign(r.visits.size(), -7.0);
  const Status status = propagate_exact(study, hooks, r.visits.data(), r.final.data());
  EXPECT_TRUE(status.is_ok()) << status.message();
  return r;
}

// The chance of each direction of a cell, from the walk's literal table:
// slot by slot while the table is small, by its runs and padding when it is
// not; in long double, exact below 2^64.
std::vector<long double> literal_chances(const landscape& l, int64_t cell, int64_t shift) {
  const shift_table table =
      build_shift_table(cell_chances(l.fitness.data(), 1, cell, l.columns), shift);
  std::vector<long double> counts(kDirections, 0);
  if (shift <= 4096) {
    for (int64_t r = 0; r < shift; ++r)
      counts[static_cast<std::size_t>(direction_of_slot(table, r) - 1)] += 1;
  } else {
    int64_t before = 0;
    for (int k = 0; k < kDirections; ++k) {
      counts[static_cast<std::size_t>(k)] = static_cast<long double>(table.ends[k] - before);
      before = table.ends[k];
    }
    counts[kStay - 1] += static_cast<long double>(shift - table.ends[8]);
  }
  for (long double& c : counts) c /= static_cast<long double>(shift);
  return counts;
}

// The walk's law written out: every cell hands its mass to each direction's
// target by that direction's chance.
struct reference {
  std::vector<long double> visits, final;
};
reference propagate_reference(const landscape& l, int64_t moves, int64_t shift) {
  const auto n = static_cast<std::size_t>(l.cells());
  std::vector<std::vector<long double>> chances(n);
  for (std::size_t i = 0; i < n; ++i)
    chances[i] = literal_chances(l, static_cast<int64_t>(i), shift);
  std::vector<long double> mass(n, 0);
  for (const start_position& s : l.starts)
    mass[static_cast<std::size_t>((s.x + 1) * l.columns + s.y + 1)] += 1;
  reference r{mass, {}};
  for (int64_t m = 0; m < moves; ++m) {
    std::vector<long double> next(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (mass[i] == 0) continue;
      for (int d = 1; d <= kDirections; ++d) {
        const long double c = chances[i][static_cast<std::size_t>(d - 1)];
        if (c != 0)
          next[static_cast<std::size_t>(static_cast<int64_t>(i) +
                                        direction_offset(d, l.columns))] += mass[i] * c;
      }
    }
    mass = next;
    for (std::size_t i = 0; i < n; ++i) r.visits[i] += mass[i];
  }
  r.final = mass;
  return r;
}

// Each value a sum of non-negative terms: a move's rounding of the chances,
// the nine products and their sums adds at most 10 units of relative error,
// and the visits' sums one more.
void expect_within_rounding(const std::vector<double>& got, const std::vector<long double>& want,
                            int64_t moves, const char* what) {
  const long double bound = (11.0L * static_cast<long double>(moves) + 2) * kUnit;
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_LE(std::fabs(static_cast<long double>(got[i]) - want[i]), bound * want[i])
        << what << " of cell " << i << ": " << got[i] << " against "
        << static_cast<double>(want[i]);
  }
}

TEST(ExactEngine, FollowsTheLiteralTablesToRounding) {
  struct case_t {
    int64_t rows, columns, points, moves, shift;
  };
  for (const case_t c :
       {case_t{6, 7, 30, 0, 10}, case_t{6, 7, 30, 1, 10}, case_t{6, 7, 30, 25, 1000},
        case_t{9, 5, 12, 17, 7}, case_t{1, 12, 5, 9, 3}, case_t{12, 1, 5, 9, 100},
        case_t{20, 23, 40, 40, 65535}, case_t{8, 8, 10, 12, 65536},
        case_t{8, 8, 10, 12, (int64_t{1} << 32) + 1}, case_t{8, 8, 10, 12, int64_t{1} << 60}}) {
    SCOPED_TRACE(testing::Message()
                 << c.rows << " x " << c.columns << ", " << c.moves << " moves, shift " << c.shift);
    const landscape l =
        mixed_landscape(c.rows, c.columns, static_cast<uint64_t>(c.moves * 31 + c.shift), c.points);
    const exact_result got = exact_of(l.study(c.moves, c.shift));
    const reference want = propagate_reference(l, c.moves, c.shift);
    expect_within_rounding(got.visits, want.visits, c.moves, "visits");
    expect_within_rounding(got.final, want.final, c.moves, "final");
  }
}

// Few starts far apart on small tiles: the mass reaches some tiles late and
// others never, and each pass works on the part of a tile it can have
// reached, with tables built only there.
TEST(ExactEngine, SmallTilesAndFarStartsFollowTheLaw) {
  landscape l = mixed_landscape(40, 50, 21, 0);
  l.starts = {{0, 0}, {39, 49}, {20, 25}, {20, 25}, {-1, 7}};
  exact_tuning& tuning = exact_engine_tuning();
  const exact_tuning chosen = tuning;
  for (const int per_pass : {1, 3, 7}) {
    for (const int64_t moves : {5, 19, 30}) {
      SCOPED_TRACE(testing::Message() << per_pass << " moves a pass, " << moves << " moves");
      tuning = chosen;
      tuning.moves_per_pass = per_pass;
      tuning.tile_rows = 7;
      tuning.tile_columns = 9;
      tuning.calling_thread_work = 0;
      const exact_result got = exact_of(l.study(moves, 1000, 3));
      tuning = chosen;
      const reference want = propagate_reference(l, moves, 1000);
      expect_within_rounding(got.visits, want.visits, moves, "visits");
      expect_within_rounding(got.final, want.final, moves, "final");
    }
  }
}

// A start list of n points spread round-robin over `cells` starts.
std::vector<start_position> repeated(const std::vector<start_position>& cells, int64_t n) {
  std::vector<start_position> starts;
  for (int64_t k = 0; k < n; ++k)
    starts.push_back(cells[static_cast<std::size_t>(k) % cells.size()]);
  return starts;
}

std::vector<uint64_t> sampled_visits(const density_study& study) {
  std::vector<uint64_t> visits(static_cast<std::size_t>(study.rows * study.columns));
  const Status status = count_visits(study, {}, visits.data());
  EXPECT_TRUE(status.is_ok()) << status.message();
  return visits;
}

// Points walk independently; a point's visits of a cell lie in [0, moves +
// 1], so their variance is at most (moves + 1) times their mean, and a
// point's presence on a cell after the last move is 0 or 1. Bernstein's
// inequality then bounds the sampled sums around the exact expectations,
// at a chance below 1e-9 over every cell and both outputs of failing.
TEST(ExactEngine, AgreesWithTheSamplingEngineWithinABoundThatHolds) {
  landscape l = mixed_landscape(5, 6, 11, 0);
  l.starts = repeated({{0, 0}, {2, 3}, {4, 5}, {1, 4}}, 200000);
  const int64_t moves = 20;
  const density_study study = l.study(moves, 1000);
  const exact_result exact = exact_of(study);
  density_study sampled = study;
  sampled.seed = 20240901;
  const std::vector<uint64_t> visits = sampled_visits(sampled);
  // The same points' first moves - 1 moves: the difference is where each
  // stands after its last move.
  density_study shorter = sampled;
  shorter.num_of_move = moves - 1;
  const std::vector<uint64_t> before_last = sampled_visits(shorter);
  const double log_term = std::log(2.0 * 2.0 * static_cast<double>(l.cells()) / 1e-9);
  for (std::size_t i = 0; i < visits.size(); ++i) {
    const double range = static_cast<double>(moves + 1);
    const double visits_bound =
        std::sqrt(2 * range * exact.visits[i] * log_term) + range * log_term / 3;
    EXPECT_LE(std::fabs(static_cast<double>(visits[i]) - exact.visits[i]), visits_bound)
        << "cell " << i;
    const double final_bound = std::sqrt(2 * exact.final[i] * log_term) + log_term / 3;
    EXPECT_LE(std::fabs(static_cast<double>(visits[i] - before_last[i]) - exact.final[i]),
              final_bound)
        << "cell " << i;
  }
}

// With -shift_size 1 every cell's table is one slot: each point's walk is
// fixed, so its visits are whole numbers the sampling engine counts too.
TEST(ExactEngine, FixedWalksGiveTheSampledCountsExactly) {
  landscape l = mixed_landscape(30, 41, 5, 300);
  const density_study study = l.study(57, 1);
  const exact_result exact = exact_of(study);
  const std::vector<uint64_t> visits = sampled_visits(study);
  for (std::size_t i = 0; i < visits.size(); ++i) {
    ASSERT_EQ(exact.visits[i], static_cast<double>(visits[i])) << "cell " << i;
  }
}

// One row of fitness 10^k: each cell sends 7 of 8 slots right and keeps 1
// (-shift_size 8), the first cell too; nothing goes left. A point from the
// first cell stands after t moves on cell j with chance C(t, j) 7^j / 8^t
// while it has not reached the end, and every such value is a double.
TEST(ExactEngine, OneWayCorridorsHaveExactValues) {
  std::vector<double> row;
  for (int k = 0; k < 20; ++k) row.push_back(std::pow(10.0, k));
  landscape l = framed(1, 20, row);
  l.starts = {{0, 0}};
  const int64_t moves = 16;
  const exact_result got = exact_of(l.study(moves, 8));
  const auto binomial = [](int64_t t, int64_t j) {
    double c = 1;
    for (int64_t k = 1; k <= j; ++k)
      c = c * static_cast<double>(t - j + k) / static_cast<double>(k);
    return c;
  };
  for (int64_t j = 0; j < 20; ++j) {
    double visits = 0, final = 0;
    for (int64_t t = j; t <= moves; ++t) {
      final = binomial(t, j) * std::pow(7.0, static_cast<double>(j)) /
              std::pow(8.0, static_cast<double>(t));
      visits += final;
    }
    if (j > moves) final = 0;
    const auto cell = static_cast<std::size_t>(l.columns + 1 + j);
    EXPECT_EQ(got.visits[cell], visits) << "cell " << j;
    EXPECT_EQ(got.final[cell], final) << "cell " << j;
  }
  // With one slot a cell every point goes right to the end and stays.
  const exact_result fixed = exact_of(l.study(30, 1));
  for (int64_t j = 0; j < 20; ++j) {
    const auto cell = static_cast<std::size_t>(l.columns + 1 + j);
    EXPECT_EQ(fixed.visits[cell], j < 19 ? 1.0 : 30.0 - 19 + 1) << "cell " << j;
    EXPECT_EQ(fixed.final[cell], j < 19 ? 0.0 : 1.0) << "cell " << j;
  }
}

// Points on a zero cell or on the frame stay; a wall of zero cells keeps
// every bit of mass on its side.
TEST(ExactEngine, ZeroCellsHoldTheirPointsAndWallsHoldTheMass) {
  std::vector<double> interior(9 * 11, 1.5);
  for (int64_t x = 0; x < 9; ++x) interior[static_cast<std::size_t>(x * 11 + 5)] = 0;  // a wall
  interior[2 * 11 + 2] = 0;                                                            // a hole
  landscape l = framed(9, 11, interior);
  l.starts = {{2, 2}, {2, 2}, {4, 5}, {-1, 3}, {9, 11}, {0, 0}, {3, 1}, {8, 9}};
  for (const int64_t moves : {0, 1, 8, 33}) {
    const exact_result got = exact_of(l.study(moves, 1000));
    const auto at = [&](int64_t x, int64_t y) {
      return static_cast<std::size_t>((x + 1) * l.columns + y + 1);
    };
    EXPECT_EQ(got.final[at(2, 2)], 2.0);
    EXPECT_EQ(got.visits[at(2, 2)], 2.0 * static_cast<double>(moves + 1));
    for (const auto& [x, y] : {std::pair<int64_t, int64_t>{4, 5}, {-1, 3}, {9, 11}}) {
      EXPECT_EQ(got.final[at(x, y)], 1.0) << x << " " << y;
      EXPECT_EQ(got.visits[at(x, y)], static_cast<double>(moves + 1)) << x << " " << y;
    }
    // Left of the wall: the points from (0, 0) and (3, 1), nothing more.
    long double left = 0, right = 0;
    for (int64_t x = 0; x < 9; ++x) {
      for (int64_t y = 0; y < 11; ++y) {
        if (x == 2 && y == 2) continue;
        (y < 5 ? left : right) += got.final[at(x, y)];
        if (y == 5 && x != 4) {
          EXPECT_EQ(got.final[at(x, y)], 0.0);
        }
      }
    }
    EXPECT_NEAR(static_cast<double>(left), 2.0, 1e-12);
    EXPECT_NEAR(static_cast<double>(right), 2.0, 1e-12);
  }
}

// Mass is kept up to the chances' rounding: each move's nine chances of a
// cell sum to 1 within 9 units, and its products and sums add 10 more.
TEST(ExactEngine, SumsArePointsTimesMovesToRounding) {
  landscape l = mixed_landscape(120, 97, 3, 250);
  for (const int64_t moves : {0, 1, 100}) {
    for (const int64_t shift : {7, 1000, 65535}) {
      const exact_result got = exact_of(l.study(moves, shift));
      const long double visits = std::accumulate(got.visits.begin(), got.visits.end(), 0.0L);
      const long double final = std::accumulate(got.final.begin(), got.final.end(), 0.0L);
      const long double points = 250;
      const long double bound = (20.0L * static_cast<long double>(moves) + 2) * kUnit;
      EXPECT_LE(std::fabs(visits - points * static_cast<long double>(moves + 1)),
                bound * points * static_cast<long double>(moves + 1))
          << moves << " moves, shift " << shift;
      EXPECT_LE(std::fabs(final - points), bound * points) << moves << " moves, shift " << shift;
    }
  }
}

// Grids with no interior, or one cell of it, and starts on the frame.
TEST(ExactEngine, FramesAndSingleCells) {
  struct case_t {
    int64_t rows, columns;
    std::vector<start_position> starts;
  };
  for (const case_t& c : {case_t{1, 1, {{-1, -1}}}, case_t{2, 2, {{-1, -1}, {0, 0}, {0, -1}}},
                          case_t{1, 6, {{-1, 3}, {-1, 4}}}, case_t{6, 1, {{2, -1}}},
                          case_t{3, 3, {{0, 0}, {0, 0}, {-1, 1}}}, case_t{3, 9, {{0, 0}, {0, 6}}},
                          case_t{9, 3, {{0, 0}, {6, 0}, {7, 1}}}}) {
    landscape l;
    l.rows = c.rows;
    l.columns = c.columns;
    l.fitness.assign(static_cast<std::size_t>(c.rows * c.columns), 0.0);
    for (int64_t y = 1; y + 1 < c.rows; ++y) {
      for (int64_t x = 1; x + 1 < c.columns; ++x)
        l.fitness[static_cast<std::size_t>(y * c.columns + x)] =
            1.0 + static_cast<double>(x * y % 3);
    }
    l.starts = c.starts;
    for (const int64_t moves : {0, 1, 9}) {
      SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns << ", " << moves << " moves");
      const exact_result got = exact_of(l.study(moves, 10));
      const reference want = propagate_reference(l, moves, 10);
      expect_within_rounding(got.visits, want.visits, moves, "visits");
      expect_within_rounding(got.final, want.final, moves, "final");
    }
  }
}

// The same bytes on any number of threads, with any tiles and moves a pass,
// with AVX2 or without.
TEST(ExactEngine, SameBytesOnAnyThreadsAndTiles) {
  const landscape l = mixed_landscape(150, 170, 9, 60);
  const density_study study = l.study(37, 1000, 1);
  exact_tuning& tuning = exact_engine_tuning();
  const exact_tuning chosen = tuning;
  const exact_result one = exact_of(study);
  struct case_t {
    int64_t threads;
    int moves_per_pass;
    int64_t tile_rows, tile_columns;
    double calling_thread_work;
    bool avx2 = true;
  };
  for (const case_t c :
       {case_t{2, 0, 0, 0, -1}, case_t{15, 0, 0, 0, -1}, case_t{15, 0, 0, 0, 0},
        case_t{1, 0, 0, 0, 0}, case_t{3, 1, 7, 9, 0}, case_t{4, 3, 40, 33, 0},
        case_t{15, 13, 20, 20, 0}, case_t{2, 37, 0, 0, 1e18}, case_t{6, 5, 1000, 1000, 0},
        case_t{1, 0, 0, 0, -1, false}, case_t{4, 3, 40, 33, 0, false}}) {
    tuning = chosen;
    tuning.moves_per_pass = c.moves_per_pass;
    tuning.tile_rows = c.tile_rows;
    tuning.tile_columns = c.tile_columns;
    tuning.calling_thread_work = c.calling_thread_work;
    tuning.avx2 = c.avx2;
    density_study s = study;
    s.threads = c.threads;
    const exact_result got = exact_of(s);
    SCOPED_TRACE(testing::Message()
                 << c.threads << " threads, " << c.moves_per_pass << " a pass, tiles "
                 << c.tile_rows << " x " << c.tile_columns << (c.avx2 ? "" : ", without AVX2"));
    EXPECT_EQ(std::memcmp(got.visits.data(), one.visits.data(), one.visits.size() * 8), 0);
    EXPECT_EQ(std::memcmp(got.final.data(), one.final.data(), one.final.size() * 8), 0);
  }
  tuning = chosen;
  // Without the final distribution the visits are the same.
  std::vector<double> visits(one.visits.size());
  ASSERT_TRUE(propagate_exact(study, {}, visits.data(), nullptr).is_ok());
  EXPECT_EQ(std::memcmp(visits.data(), one.visits.data(), visits.size() * 8), 0);
}

TEST(ExactEngine, ChecksAsTheSamplingEngineDoes) {
  landscape l = mixed_landscape(4, 4, 1, 3);
  l.fitness[1] = 2;  // on the frame
  density_study study = l.study(5, 10);
  study.fitness_name = "m.txt";
  std::vector<double> visits(static_cast<std::size_t>(l.cells()));
  const Status status = propagate_exact(study, {}, visits.data(), nullptr);
  ASSERT_FALSE(status.is_ok());
  std::vector<uint64_t> counts(visits.size());
  EXPECT_EQ(status.message(), count_visits(study, {}, counts.data()).message());
  EXPECT_THAT(status.message(), HasSubstr("m.txt line 1 field 2"));
  l.fitness[1] = 0;
  study = l.study(5, 0);
  EXPECT_THAT(propagate_exact(study, {}, visits.data(), nullptr).message(),
              HasSubstr("shift_size"));
  study = l.study(5, 10);
  study.num_of_point = 4;
  EXPECT_THAT(propagate_exact(study, {}, visits.data(), nullptr).message(),
              HasSubstr("holds 3 start positions"));
  EXPECT_FALSE(propagate_exact(l.study(5, 10), {}, nullptr, nullptr).is_ok());
  // A negative number of moves is none.
  const exact_result none = exact_of(l.study(-4, 10));
  const exact_result zero = exact_of(l.study(0, 10));
  EXPECT_EQ(none.visits, zero.visits);
  EXPECT_EQ(none.final, zero.final);
}

TEST(ExactEngine, StopsWhenAskedAndReportsProgress) {
  const landscape l = mixed_landscape(200, 200, 4, 40);
  const density_study study = l.study(400, 1000, 4);
  std::vector<double> visits(static_cast<std::size_t>(l.cells()));
  density_hooks at_once;
  at_once.stop = [] { return true; };
  EXPECT_TRUE(is_interrupted(propagate_exact(study, at_once, visits.data(), nullptr)));

  std::vector<density_progress> reports;
  density_hooks watched;
  watched.progress = [&](const density_progress& p) { reports.push_back(p); };
  ASSERT_TRUE(propagate_exact(study, watched, visits.data(), nullptr).is_ok());
  ASSERT_FALSE(reports.empty());
  for (std::size_t k = 1; k < reports.size(); ++k)
    EXPECT_GE(reports[k].moves_done, reports[k - 1].moves_done);
  EXPECT_EQ(reports.back().moves_done, reports.back().moves_total);
  EXPECT_EQ(reports.back().moves_total, 40u * 400u);
  EXPECT_EQ(reports.back().points_done, 40);
}

// The stop is polled while the tiles are worked on: the first tile's pass
// waits until the stop has been polled twice since it began, which it is
// only if the calling thread polls while the workers work.
TEST(ExactEngine, PollsTheStopWhileTilesWork) {
  const landscape l = mixed_landscape(100, 100, 4, 40);
  const density_study study = l.study(200, 1000, 2);
  exact_tuning& tuning = exact_engine_tuning();
  const exact_tuning chosen = tuning;
  std::atomic<int> polls{0};
  std::atomic<bool> stalled_once{false};
  std::atomic<bool> saw_polls{false};
  tuning.calling_thread_work = 0;
  tuning.before_task = [&] {
    if (stalled_once.exchange(true)) return;
    const int at = polls.load();
    for (int k = 0; k < 2000 && polls.load() < at + 2; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    saw_polls = polls.load() >= at + 2;
  };
  density_hooks hooks;
  hooks.stop = [&] {
    ++polls;
    return polls.load() > 1000000;
  };
  std::vector<double> visits(static_cast<std::size_t>(l.cells()));
  const Status status = propagate_exact(study, hooks, visits.data(), nullptr);
  tuning = chosen;
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_TRUE(saw_polls);

  // A stop asked for during a pass ends the call.
  tuning.calling_thread_work = 0;
  tuning.before_task = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
  int asked = 0;
  hooks.stop = [&] { return ++asked >= 3; };
  const Status stopped = propagate_exact(study, hooks, visits.data(), nullptr);
  tuning = chosen;
  EXPECT_TRUE(is_interrupted(stopped)) << stopped.message();
}

}  // namespace
