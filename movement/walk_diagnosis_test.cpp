#include "movement/walk_diagnosis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "grid/grid.h"
#include "movement/shift_table.h"
#include "movement/step_law.h"

namespace {

// An interior of `side` x `side` cells of `value` in a zero frame.
std::vector<double> square(int64_t side, double value) {
  const int64_t w = side + 2;
  std::vector<double> fitness(static_cast<std::size_t>(w * w), 0.0);
  for (int64_t row = 1; row <= side; ++row) {
    for (int64_t column = 1; column <= side; ++column) {
      fitness[static_cast<std::size_t>(row * w + column)] = value;
    }
  }
  return fitness;
}

struct diagnosis_case {
  const char* name;
  std::vector<double> fitness;
  int64_t side;  // of the interior
  int64_t shift_size;
  std::string text;
};

// The cases the walk freezes or bends, and a resolution that does neither.
TEST(WalkDiagnosis, SaysWhereTheTablesFreezeOrBendTheWalk) {
  const diagnosis_case cases[] = {
      // Every sum of nine 1e308 is infinite: every chance is 0.
      {"values whose sum overflows", square(3, 1e308), 3, 1000,
       "9 cells of positive fitness beside one of positive fitness can never be left: no slot "
       "of -shift_size 1000 leads to a neighbour (the first: m.txt line 2 field 2, position 0 0, "
       "whose nine values sum past the largest double)\n"},
      // Chances of 1/9 are below half of 3 slots; those of 1/6 and 1/4 at
      // the interior's edge are not.
      {"chances below half a slot", square(10, 1), 10, 3,
       "64 cells of positive fitness beside one of positive fitness can never be left: no slot "
       "of -shift_size 3 leads to a neighbour (the first: m.txt line 3 field 3, position 1 1)\n"
       // At the edge, where each chance takes a slot, the table is cut.
       "100 of the 100 cells with positive chances (100 %) lose a direction of positive chance "
       "to -shift_size 3: rounding each chance to a whole number of slots and cutting the table "
       "at 3 leave it no slot, so the walk never takes it; a larger -shift_size resolves the "
       "chances more finely (the first: m.txt line 2 field 2, position 0 0, loses "
       "rightBottom)\n"},
      // Nine chances of 1/9 take a slot each of 7: the last two are cut.
      {"a table cut short", square(10, 1), 10, 7,
       "64 of the 100 cells with positive chances (64 %) lose a direction of positive chance to "
       "-shift_size 7: rounding each chance to a whole number of slots and cutting the table at "
       "7 leave it no slot, so the walk never takes it; a larger -shift_size resolves the chances "
       "more finely (the first: m.txt line 3 field 3, position 1 1, loses rightBottom and "
       "leftBottom)\n"},
      {"fine slots", square(10, 1), 10, 1000, ""},
      {"an island of one cell", square(1, 5), 1, 3, ""},
      {"no walk without slots", square(3, 1), 3, 0, ""},
  };
  for (const diagnosis_case& test : cases) {
    const int64_t w = test.side + 2;
    EXPECT_EQ(walk_diagnosis_text(test.fitness.data(), 1, w, w, test.shift_size, "m.txt"),
              test.text)
        << test.name;
  }
  // The walk's grid of cells reads the same.
  const std::vector<double> ones = square(10, 1);
  std::vector<dot_t> space(ones.size());
  for (std::size_t k = 0; k < ones.size(); ++k) space[k].fitness = ones[k];
  EXPECT_EQ(walk_diagnosis_text(&space[0].fitness, kSpaceStride, 12, 12, 7, "m.txt"),
            walk_diagnosis_text(ones.data(), 1, 12, 12, 7, "m.txt"));
}

// The lost directions are said from 10 % of the cells with positive chances
// on; stuck cells always.
TEST(WalkDiagnosis, LostDirectionsAreSaidFromATenthOfTheCells) {
  walk_diagnosis few;
  few.with_chances = 100;
  few.losing = 9;
  few.first_losing = 13;
  few.first_lost = 1u << (kRightTop - 1);
  EXPECT_EQ(diagnosis_text(few, 12, 50, "fitness"), "");
  walk_diagnosis tenth = few;
  tenth.losing = 10;
  EXPECT_THAT(diagnosis_text(tenth, 12, 50, "fitness"),
              ::testing::StartsWith("10 of the 100 cells with positive chances (10 %) lose a "
                                    "direction of positive chance to -shift_size 50: "));
  EXPECT_THAT(diagnosis_text(tenth, 12, 50, "fitness"),
              ::testing::EndsWith("(the first: fitness line 2 field 2, position 0 0, loses "
                                  "rightTop)\n"));
  walk_diagnosis one;
  one.stuck = 1;
  one.first_stuck = 25;
  EXPECT_EQ(diagnosis_text(one, 12, 50, "fitness"),
            "1 cell of positive fitness beside one of positive fitness can never be left: no "
            "slot of -shift_size 50 leads to a neighbour (the first: fitness line 3 field 2, "
            "position 1 0)\n");
}

// On random landscapes, negative and NaN values included, the counts are
// those of the walk's own draws: every slot r of every cell's table.
TEST(WalkDiagnosis, CountsWhatTheWalksDrawsNeverTake) {
  std::mt19937_64 random(5);
  const int64_t w = 14;
  int64_t all_stuck = 0, all_losing = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<double> fitness(static_cast<std::size_t>(w * w), 0.0);
    for (int64_t row = 1; row + 1 < w; ++row) {
      for (int64_t column = 1; column + 1 < w; ++column) {
        const uint64_t kind = random() % 20;
        double value = static_cast<double>(random() % 1000) / 10;
        if (kind == 0) value = 0;
        if (kind == 1) value = -value;
        if (kind == 2) value = std::numeric_limits<double>::quiet_NaN();
        if (kind == 3) value = 1e-6;
        if (kind == 4) value = 1e308;
        fitness[static_cast<std::size_t>(row * w + column)] = value;
      }
    }
    const int64_t shift_size = 1 + static_cast<int64_t>(random() % 40);
    int64_t stuck = 0, with_chances = 0, losing = 0;
    for (int64_t i = w; i < w * (w - 1); ++i) {
      if (i % w == 0 || i % w == w - 1 || fitness[static_cast<std::size_t>(i)] == 0) continue;
      const move_chances chances = cell_chances(fitness.data(), 1, i, w);
      unsigned taken = 0;
      for (int64_t r = 0; r < shift_size; ++r) {
        taken |= 1u << (direction_of_draw(chances, shift_size, r) - 1);
      }
      bool fit_neighbour = false;
      unsigned positive = 0;
      for (int d = 1; d <= kDirections; ++d) {
        const double neighbour = fitness[static_cast<std::size_t>(i + direction_offset(d, w))];
        if (d != kStay) fit_neighbour |= neighbour > 0;
        if (chances.p[d - 1] > 0) positive |= 1u << (d - 1);
      }
      const bool leaves = (taken & ~(1u << (kStay - 1))) != 0;
      stuck += fitness[static_cast<std::size_t>(i)] > 0 && fit_neighbour && !leaves;
      with_chances += positive != 0;
      losing += (positive & ~taken) != 0;
    }
    const walk_diagnosis found = diagnose_walk(fitness.data(), 1, w, w, shift_size);
    EXPECT_EQ(found.stuck, stuck) << round;
    EXPECT_EQ(found.with_chances, with_chances) << round;
    EXPECT_EQ(found.losing, losing) << round;
    all_stuck += stuck;
    all_losing += losing;
  }
  // Both kinds came up.
  EXPECT_GT(all_stuck, 40);
  EXPECT_GT(all_losing, 400);
}

}  // namespace
