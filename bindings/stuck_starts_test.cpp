/*
 * Checks which starts count as stuck on one small framed landscape, and how a warning words them.
 * The search is compared by its count and the index of its first hit, so both skipped starts and
 * the order of hits matter. The text checks need no landscape, only its size, to tell a frame cell
 * from an interior one.
 */
#include "bindings/stuck_starts.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// 4 x 5 with its frame: interior rows 0 and 1, columns 0 to 2; interior
// (0, 1) is 0 and (1, 2) NaN.
const std::vector<double> kLandscape = {
    0, 0, 0, 0,
    0,  //
    0, 1, 0, 2,
    0,  //
    0, 3, 4, std::numeric_limits<double>::quiet_NaN(),
    0,  //
    0, 0, 0, 0,
    0,
};

TEST(FindStuckStarts, CountsStartsOnZeroNaNAndFrameCellsAndSkipsThoseOffTheGrid) {
  // In the fourth case (0, 0) can move and the other four cannot, three on the frame and one on
  // the interior zero, hence count 4 and first 1.
  struct {
    std::vector<start_position> starts;
    int64_t count, first;
  } cases[] = {
      {{{0, 0}, {1, 0}, {1, 1}}, 0, -1},
      {{{0, 0}, {0, 1}}, 1, 1},
      {{{1, 2}, {0, 0}}, 1, 0},
      {{{0, 0}, {-1, 0}, {0, 3}, {2, 1}, {0, 1}}, 4, 1},  // the frame on every side
      {{{0, 0}, {-2, 0}, {5, 5}, {0, 4}}, 0, -1},         // off the grid: the study refuses them
      {{}, 0, -1},
  };
  for (const auto& c : cases) {
    // The 4 and 5 include the frame, while the starts leave it out.
    const stuck_starts found =
        find_stuck_starts(kLandscape.data(), 4, 5, c.starts.data(), int64_t(c.starts.size()));
    EXPECT_EQ(found.count, c.count);
    EXPECT_EQ(found.first, c.first);
  }
}

TEST(StuckStartsText, NamesTheFirstAndCountsTheOthers) {
  EXPECT_EQ(stuck_cell_text(4, {0, 1}, 4, 5),
            "point 4 starts on row 0 column 1, whose fitness is 0: it will never move");
  // One start for each side of the frame: interior rows end at 1 and columns at 2, so 2 and 3 are
  // the far sides.
  for (const start_position frame :
       {start_position{-1, 0}, start_position{2, 0}, start_position{0, -1}, start_position{0, 3}}) {
    EXPECT_EQ(stuck_cell_text(0, frame, 4, 5), "point 0 starts on row " + std::to_string(frame.x) +
                                                   " column " + std::to_string(frame.y) +
                                                   ", on the zero frame: it will never move");
  }
  EXPECT_EQ(stuck_starts_text("F: it will never move", 1), "F: it will never move");
  EXPECT_EQ(stuck_starts_text("F: it will never move", 2),
            "F: it will never move, nor will 1 other start on a cell of fitness 0");
  // The total of 40 includes the start named by F, which leaves 39 others.
  EXPECT_EQ(stuck_starts_text("F: it will never move", 40),
            "F: it will never move, nor will 39 other starts on cells of fitness 0");
}

}  // namespace
