/*
 * Checks the search for a NaN through a table of small arrays, then the refusal's exact words. The
 * search is run on doubles, with infinities, a negative NaN and an empty array among the cases.
 */
#include "bindings/no_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FirstNaN, FindsTheFirstInRowOrderAndNothingInFiniteOrInfiniteValues) {
  struct {
    std::vector<double> values;
    int64_t rows, columns;
    bool found;
    array_cell cell;
  } cases[] = {
      {{0, 1, 2, 3, 4, 5}, 2, 3, false, {}},
      {{0, HUGE_VAL, -HUGE_VAL, -1, 1e-300, 0}, 3, 2, false, {}},
      {{0, 1, 2, 3, kNaN, kNaN}, 2, 3, true, {1, 1}},
      {{kNaN}, 1, 1, true, {0, 0}},
      {{0, 0, 0, 0, 0, -kNaN}, 3, 2, true, {2, 1}},
      {{}, 0, 4, false, {}},
  };
  for (const auto& c : cases) {
    // The cell starts at -7, which no search can yield, so a hit that failed to fill it would be
    // noticed; without a hit it is not compared.
    array_cell cell{-7, -7};
    EXPECT_EQ(first_nan(c.values.data(), c.rows, c.columns, &cell), c.found);
    if (c.found) {
      EXPECT_EQ(cell.row, c.cell.row);
      EXPECT_EQ(cell.column, c.cell.column);
    }
  }
}

TEST(NoDataText, NamesTheCellAsEachDoorIndexesIt) {
  EXPECT_EQ(no_data_text("fitness", {3, 5}, 0, "NaN"),
            "fitness[3, 5] is NaN: give NoData cells the fitness 0, or pass a raster, whose "
            "NoData cells are never entered");
  // The same cell as above with base 1: both indices go up by one, and the missing value takes the
  // caller's name.
  EXPECT_EQ(no_data_text("fitness", {3, 5}, 1, "NA"),
            "fitness[4, 6] is NA: give NoData cells the fitness 0, or pass a raster, whose "
            "NoData cells are never entered");
}

}  // namespace
