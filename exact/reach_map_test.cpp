// The reach boxes against the cells the mass can reach, found by brute
// force: every cell within Chebyshev distance t of a start lies in its
// tile's box after t moves, whatever the steps the boxes grew by; and the
// tiles cut the interior into pieces no thinner than asked.
#include "exact/reach_map.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(ReachMap, TilesCoverTheInteriorOnceAndAreNotTooThin) {
  for (const auto& [rows, columns, tile_rows, tile_columns, min_side] :
       {std::tuple<int64_t, int64_t, int64_t, int64_t, int64_t>{50, 60, 7, 9, 3},
        {1002, 1002, 67, 256, 8},
        {12, 5, 1, 1, 8},
        {3, 3, 10, 10, 8},
        {40, 3, 4, 4, 5}}) {
    const reach_map map(rows, columns, tile_rows, tile_columns, min_side);
    std::vector<int> covered(static_cast<std::size_t>(rows * columns), 0);
    for (int64_t ty = 0; ty < map.tile_grid_rows(); ++ty) {
      for (int64_t tx = 0; tx < map.tile_grid_columns(); ++tx) {
        const cell_box tile = map.tile_cells(ty, tx, false);
        if (map.tile_grid_rows() > 1) {
          EXPECT_GE(tile.r1 - tile.r0, min_side);
        }
        if (map.tile_grid_columns() > 1) {
          EXPECT_GE(tile.c1 - tile.c0, min_side);
        }
        for (int64_t y = tile.r0; y < tile.r1; ++y) {
          for (int64_t x = tile.c0; x < tile.c1; ++x)
            ++covered[static_cast<std::size_t>(y * columns + x)];
        }
        // With the frame, the edge tiles reach the grid's edge.
        const cell_box framed = map.tile_cells(ty, tx, true);
        EXPECT_EQ(framed.r0 == 0, ty == 0);
        EXPECT_EQ(framed.c1 == columns, tx == map.tile_grid_columns() - 1);
      }
    }
    for (int64_t y = 0; y < rows; ++y) {
      for (int64_t x = 0; x < columns; ++x) {
        const bool inner = y > 0 && x > 0 && y < rows - 1 && x < columns - 1;
        EXPECT_EQ(covered[static_cast<std::size_t>(y * columns + x)], inner ? 1 : 0)
            << y << " " << x;
      }
    }
  }
}

TEST(ReachMap, BoxesHoldEveryCellTheMassCanReach) {
  const int64_t rows = 53, columns = 61;
  std::mt19937_64 random(17);
  for (int trial = 0; trial < 20; ++trial) {
    const int64_t step = 1 + trial % 3;
    reach_map map(rows, columns, 5 + trial % 4, 6 + trial % 5, 3);
    std::vector<std::pair<int64_t, int64_t>> starts;
    for (int k = 0; k < 1 + trial % 4; ++k) {
      starts.push_back({1 + static_cast<int64_t>(random() % (rows - 2)),
                        1 + static_cast<int64_t>(random() % (columns - 2))});
      map.add_start(starts.back().first, starts.back().second);
    }
    int64_t t = 0;
    for (int pass = 0; pass < 12; ++pass) {
      map.grow(step);
      t += step;
      int64_t boxed = 0;
      for (int64_t k = 0; k < map.tiles(); ++k) boxed += map.reach(k).cells();
      int64_t reachable = 0;
      for (int64_t y = 1; y < rows - 1; ++y) {
        for (int64_t x = 1; x < columns - 1; ++x) {
          bool near = false;
          for (const auto& [sy, sx] : starts)
            near = near || (std::abs(sy - y) <= t && std::abs(sx - x) <= t);
          if (!near) continue;
          ++reachable;
          bool inside = false;
          for (int64_t k = 0; k < map.tiles(); ++k) {
            const cell_box& box = map.reach(k);
            inside = inside || (y >= box.r0 && y < box.r1 && x >= box.c0 && x < box.c1);
          }
          ASSERT_TRUE(inside) << "cell " << y << " " << x << " after " << t << " moves";
        }
      }
      // A single start's boxes hold no more than its reach.
      if (starts.size() == 1) {
        EXPECT_EQ(boxed, reachable) << t;
      }
    }
  }
}

}  // namespace
