#include "movement/probabilities.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// A grid from rows of fitness values, taken as they stand (no frame added).
space_t grid_of(const std::vector<std::vector<double>>& rows) {
  space_t space;
  for (const auto& row : rows) {
    for (double value : row) space.push_back(dot_t{value});
  }
  return space;
}

std::vector<double> probabilities_of(const dot_t& cell) {
  return {cell.p_top,      cell.p_bottom,  cell.p_left,        cell.p_right,     cell.p_stay,
          cell.p_rightTop, cell.p_leftTop, cell.p_rightBottom, cell.p_leftBottom};
}

const std::vector<double> kAllZero(9, 0.0);

TEST(Probabilities, ThreeByThreeOnesInsideAFrame) {
  space_t space = grid_of(
      {{0, 0, 0, 0, 0}, {0, 1, 1, 1, 0}, {0, 1, 1, 1, 0}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 0}});
  ASSERT_TRUE(initialize_probabilities(space, 5, "m.txt").is_ok());
  EXPECT_EQ(probabilities_of(space[12]), std::vector<double>(9, 1.0 / 9));
  // The interior's top-left corner sees itself, right, bottom, rightBottom.
  //                                        top bot left right stay rT lT rB lB
  EXPECT_EQ(probabilities_of(space[6]),
            (std::vector<double>{0, 0.25, 0, 0.25, 0.25, 0, 0, 0.25, 0}));
  for (int64_t frame : {0, 1, 4, 5, 9, 20, 24}) {
    EXPECT_EQ(probabilities_of(space[frame]), kAllZero) << "cell " << frame;
  }
}

TEST(Probabilities, CellAndRightNeighbourOnly) {
  space_t space = grid_of({{0, 0, 0, 0}, {0, 2, 6, 0}, {0, 0, 0, 0}});
  ASSERT_TRUE(initialize_probabilities(space, 4, "m.txt").is_ok());
  EXPECT_EQ(probabilities_of(space[5]), (std::vector<double>{0, 0, 0, 0.75, 0.25, 0, 0, 0, 0}));
  EXPECT_EQ(probabilities_of(space[6]), (std::vector<double>{0, 0, 0.25, 0, 0.75, 0, 0, 0, 0}));
}

TEST(Probabilities, ZeroCellsStayUntouchedAndNanIsNotZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  space_t space = grid_of(
      {{0, 0, 0, 0, 0}, {0, 3, 4, 5, 0}, {0, 6, -0.0, 7, 0}, {0, 8, nan, 9, 0}, {0, 0, 0, 0, 0}});
  ASSERT_TRUE(initialize_probabilities(space, 5, "m.txt").is_ok());
  EXPECT_EQ(probabilities_of(space[12]), kAllZero);  // -0 counts as 0
  for (double p : probabilities_of(space[17])) EXPECT_TRUE(std::isnan(p));
  // A neighbour's NaN spreads into the sum of the cells around it.
  EXPECT_TRUE(std::isnan(space[16].p_stay));
}

// The sum is formed in the order self, top, bottom, right, left, rightTop,
// leftTop, rightBottom, leftBottom, each addition rounded. With 2^53 among
// the values, an addition of 1 right after it rounds away (ties to even),
// while two 1s added first would survive as 2: each case's `big` field is 1
// exactly only in the right order.
struct order_case {
  const char* name;
  int64_t big_offset;  // where 2^53 stands, relative to the centre
  int64_t one_offset;  // a 1 that must be added after 2^53
  double dot_t::*big_field;
};

TEST(Probabilities, SumIsRoundedInTheFixedOrder) {
  constexpr int64_t w = 5;
  const order_case cases[] = {
      {"top before bottom", -w, w, &dot_t::p_top},
      {"right before left", 1, -1, &dot_t::p_right},
      {"rightTop before leftTop", -w + 1, -w - 1, &dot_t::p_rightTop},
      {"rightBottom before leftBottom", w + 1, w - 1, &dot_t::p_rightBottom},
      {"left before rightTop", -1, -w + 1, &dot_t::p_left},
  };
  const double two_53 = 9007199254740992.0;
  for (const order_case& c : cases) {
    space_t space(25);
    space[12].fitness = 1;
    space[12 + c.big_offset].fitness = two_53;
    space[12 + c.one_offset].fitness = 1;
    initialize_p(space, 12, w);
    EXPECT_EQ(space[12].*c.big_field, 1.0) << c.name;
    EXPECT_EQ(space[12].p_stay, 1.0 / two_53) << c.name;
  }
}

TEST(Probabilities, MissingFrameIsAnErrorNamingTheCell) {
  struct frame_case {
    const char* name;
    int64_t nonzero;    // index of the only non-zero cell, on a 4 x 4 grid
    const char* where;  // the line and field of the matrix file, and the coordinates
  };
  const frame_case cases[] = {
      {"first row", 2, "m.txt line 1 field 3: cell -1,1"},
      {"first cell of the second row", 4, "m.txt line 2 field 1: cell 0,-1"},
      {"last cell of the second-to-last row", 11, "m.txt line 3 field 4: cell 1,2"},
      {"last row", 13, "m.txt line 4 field 2: cell 2,0"},
  };
  for (const frame_case& c : cases) {
    for (int64_t threads : {1, 3}) {
      space_t space(16);
      space[c.nonzero].fitness = 2.5;
      space[6].fitness = 1;  // a framed cell, which is left untouched too
      Status status = initialize_probabilities(space, 4, "m.txt", threads);
      ASSERT_FALSE(status.is_ok()) << c.name;
      EXPECT_EQ(status.message(),
                std::string(c.where) +
                    " (fitness 2.5) has neighbours outside the grid: the matrix needs a zero "
                    "frame, a first and last line and a first and last field of 0")
          << c.name;
      EXPECT_EQ(probabilities_of(space[c.nonzero]), kAllZero) << c.name;
      EXPECT_EQ(probabilities_of(space[6]), kAllZero) << c.name;
    }
  }
}

TEST(Probabilities, TheLowestUnframedCellIsReported) {
  space_t space(16);
  space[13].fitness = 1;
  space[4].fitness = 1;
  space[2].fitness = -0.0;  // zero: needs no frame
  Status status = initialize_probabilities(space, 4, "m.txt", 4);
  ASSERT_FALSE(status.is_ok());
  EXPECT_THAT(status.message(), HasSubstr("m.txt line 2 field 1: cell 0,-1 (fitness 1)"));
}

// Cells are shared out over threads in blocks; each cell's probabilities
// depend on fitness values alone, so any number of threads gives the grid
// of one, bit for bit.
TEST(Probabilities, EveryThreadCountGivesTheSameGrid) {
  const int64_t w = 701;
  space_t alone(static_cast<std::size_t>(w * 300));
  uint64_t state = 99;
  for (int64_t x = 1; x < 299; ++x) {
    for (int64_t y = 1; y < w - 1; ++y) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      // Zeros, negatives and awkward values among them.
      const double value = static_cast<double>(static_cast<int64_t>(state >> 40) % 2000 - 300) / 7;
      alone[static_cast<std::size_t>(x * w + y)].fitness = value > 0 && value < 10 ? 0 : value;
    }
  }
  space_t shared = alone;
  ASSERT_TRUE(initialize_probabilities(alone, w, "m.txt", 1).is_ok());
  ASSERT_TRUE(initialize_probabilities(shared, w, "m.txt", 5).is_ok());
  ASSERT_EQ(std::memcmp(alone.data(), shared.data(), alone.size() * sizeof(dot_t)), 0);
  std::size_t set = 0;
  for (const dot_t& cell : alone) set += cell.p_stay != 0 ? 1 : 0;
  EXPECT_GT(set, alone.size() / 2);
}

TEST(Probabilities, EdgeColumnsAwayFromTheEndsNeedNoFrame) {
  // Indices w + 1 and n - w - 2 are the extreme cells whose neighbours all
  // lie inside; cells in the first or last column in between wrap across
  // the row ends, which is allowed.
  space_t space(20);
  for (int64_t i : {5, 8, 11, 14}) space[i].fitness = 1;
  ASSERT_TRUE(initialize_probabilities(space, 4, "m.txt").is_ok());
  EXPECT_GT(space[5].p_stay, 0);
  EXPECT_GT(space[14].p_stay, 0);
  // Cell 8, in the first column, finds by flat arithmetic alone cell 11,
  // the last of its own row, as leftBottom, and cell 5 as rightTop.
  EXPECT_EQ(space[8].p_stay, 1.0 / 3);
  EXPECT_EQ(space[8].p_leftBottom, 1.0 / 3);
  EXPECT_EQ(space[8].p_rightTop, 1.0 / 3);
}

TEST(Probabilities, EmptyAndSingleLineGrids) {
  space_t empty;
  EXPECT_TRUE(initialize_probabilities(empty, 0, "m.txt").is_ok());
  space_t zeros(7);
  EXPECT_TRUE(initialize_probabilities(zeros, 7, "m.txt").is_ok());
  space_t line(7);
  line[3].fitness = 1;
  EXPECT_FALSE(initialize_probabilities(line, 7, "m.txt").is_ok());
}

}  // namespace
