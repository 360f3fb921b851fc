// The exact propagation with mortality: with no deaths it is
// propagate_exact byte for byte; with deaths it meets the law propagated
// here cell by cell from the literal tables, keeps every point (alive or
// dead), and gives the same bytes on any number of threads.
#include "exact/exact_fates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "exact/exact_engine.h"
#include "movement/shift_table.h"
#include "movement/step_law.h"

namespace {

using ::testing::HasSubstr;

struct field {
  int64_t rows = 0, columns = 0;
  std::vector<double> fitness, mortality;
  std::vector<start_position> starts;
  std::size_t cells() const { return static_cast<std::size_t>(rows * columns); }
  density_study study(int64_t moves, int64_t shift) const {
    density_study s = study_of(fitness.data(), {rows, columns}, starts);
    s.num_of_move = moves;
    s.shift_size = shift;
    return s;
  }
};

field test_field(int64_t side, double chance) {
  field f;
  f.rows = f.columns = side + 2;
  f.fitness.assign(f.cells(), 0);
  f.mortality.assign(f.cells(), 0);
  for (int64_t x = 1; x <= side; ++x) {
    for (int64_t y = 1; y <= side; ++y) {
      const auto c = static_cast<std::size_t>(x * f.columns + y);
      // A zero cell inside as well: its mass stays, and may die there.
      f.fitness[c] = (x == 3 && y == 4) ? 0 : 1 + static_cast<double>((x * 5 + y * 3) % 7);
      f.mortality[c] = chance * static_cast<double>((x + 2 * y) % 3);
    }
  }
  f.starts = {{0, 0}, {2, 3}, {side - 1, side - 1}, {2, 3}, {-1, 1}};  // one on the frame
  return f;
}

struct exact_out {
  std::vector<double> visits, final_distribution, deaths;
};

exact_out fates_of(const field& f, const density_study& study) {
  exact_out out;
  out.visits.assign(f.cells(), 9);
  out.final_distribution.assign(f.cells(), 9);
  out.deaths.assign(f.cells(), 9);
  const Status status =
      propagate_exact_fates(study, f.mortality.data(), "mortality", {}, out.visits.data(),
                            out.final_distribution.data(), out.deaths.data());
  EXPECT_TRUE(status.is_ok()) << status.message();
  return out;
}

TEST(ExactFates, WithoutDeathsItIsTheExactEngine) {
  for (const int64_t shift : {int64_t{1000}, int64_t{70000}, int64_t{1} << 40}) {
    field f = test_field(9, 0);
    const density_study study = f.study(37, shift);
    std::vector<double> visits(f.cells()), final_distribution(f.cells());
    ASSERT_TRUE(propagate_exact(study, {}, visits.data(), final_distribution.data()).is_ok());
    const exact_out got = fates_of(f, study);
    EXPECT_EQ(got.visits, visits) << shift;
    EXPECT_EQ(got.final_distribution, final_distribution) << shift;
    EXPECT_EQ(got.deaths, std::vector<double>(f.cells(), 0)) << shift;
  }
}

TEST(ExactFates, TypedFitnessPropagatesAsItsDoubles) {
  const field f = test_field(7, 0.02);
  const exact_out one = fates_of(f, f.study(20, 1000));
  const std::vector<float> floats(f.fitness.begin(), f.fitness.end());
  density_study typed = study_of(fitness_view(floats.data()), {f.rows, f.columns}, f.starts);
  typed.num_of_move = 20;
  typed.shift_size = 1000;
  const exact_out got = fates_of(f, typed);
  EXPECT_EQ(got.visits, one.visits);
  EXPECT_EQ(got.deaths, one.deaths);
}

TEST(ExactFates, DeathsMeetTheLawAndEveryPointIsAliveOrDead) {
  const field f = test_field(8, 0.03);
  const int64_t moves = 25, shift = 1000;
  const exact_out got = fates_of(f, f.study(moves, shift));
  // The law from the literal tables.
  std::vector<double> mass(f.cells(), 0), visits(f.cells(), 0), deaths(f.cells(), 0);
  for (const start_position& s : f.starts)
    mass[static_cast<std::size_t>((s.x + 1) * f.columns + s.y + 1)] += 1;
  visits = mass;
  for (int64_t m = 1; m <= moves; ++m) {
    std::vector<double> next(f.cells(), 0);
    for (std::size_t c = 0; c < f.cells(); ++c) {
      if (mass[c] == 0) continue;
      if (f.fitness[c] == 0) {
        next[c] += mass[c];
        continue;
      }
      const shift_table table = build_shift_table(
          cell_chances(f.fitness.data(), 1, static_cast<int64_t>(c), f.columns), shift);
      std::vector<int64_t> counts(kDirections, 0);
      for (int64_t r = 0; r < shift; ++r) ++counts[direction_of_slot(table, r) - 1];
      for (int d = 1; d <= kDirections; ++d) {
        next[static_cast<std::size_t>(static_cast<int64_t>(c) + direction_offset(d, f.columns))] +=
            mass[c] * static_cast<double>(counts[d - 1]) / static_cast<double>(shift);
      }
    }
    for (std::size_t c = 0; c < f.cells(); ++c) {
      visits[c] += next[c];
      deaths[c] += next[c] * f.mortality[c];
      next[c] *= 1 - f.mortality[c];
    }
    mass.swap(next);
  }
  for (std::size_t c = 0; c < f.cells(); ++c) {
    EXPECT_NEAR(got.visits[c], visits[c], 1e-12) << c;
    EXPECT_NEAR(got.deaths[c], deaths[c], 1e-12) << c;
    EXPECT_NEAR(got.final_distribution[c], mass[c], 1e-12) << c;
  }
  const double alive =
      std::accumulate(got.final_distribution.begin(), got.final_distribution.end(), 0.0);
  const double dead = std::accumulate(got.deaths.begin(), got.deaths.end(), 0.0);
  EXPECT_NEAR(alive + dead, static_cast<double>(f.starts.size()), 1e-12);
  EXPECT_GT(dead, 0.1);
}

TEST(ExactFates, CertainDeathTakesEveryPointOnItsFirstMove) {
  field f = test_field(6, 0);
  f.mortality.assign(f.cells(), 1);
  const exact_out got = fates_of(f, f.study(10, 1000));
  EXPECT_EQ(got.final_distribution, std::vector<double>(f.cells(), 0));
  const double dead = std::accumulate(got.deaths.begin(), got.deaths.end(), 0.0);
  const double visited = std::accumulate(got.visits.begin(), got.visits.end(), 0.0);
  EXPECT_NEAR(dead, static_cast<double>(f.starts.size()), 1e-12);
  EXPECT_NEAR(visited, 2 * static_cast<double>(f.starts.size()), 1e-12);
}

TEST(ExactFates, SameBytesOnAnyThreadsAndRefusesABadChance) {
  field f = test_field(300, 0.01);
  density_study study = f.study(60, 1000);
  study.threads = 1;
  const exact_out one = fates_of(f, study);
  study.threads = 7;
  const exact_out many = fates_of(f, study);
  EXPECT_EQ(many.visits, one.visits);
  EXPECT_EQ(many.deaths, one.deaths);
  EXPECT_EQ(many.final_distribution, one.final_distribution);
  f.mortality[static_cast<std::size_t>(2 * f.columns + 5)] = 1.25;
  std::vector<double> visits(f.cells());
  EXPECT_THAT(propagate_exact_fates(f.study(5, 100), f.mortality.data(), "m.txt", {}, visits.data(),
                                    nullptr, nullptr)
                  .message(),
              HasSubstr("m.txt line 3 field 6: \"1.25\" is not a chance"));
}

}  // namespace
