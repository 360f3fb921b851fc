#include "georef/layer_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

georef grid(double west, double north, double cell, int64_t rows, int64_t columns) {
  georef g;
  g.transform = {west, cell, 0, north, 0, -cell};
  g.rows = rows;
  g.columns = columns;
  return g;
}

// A 2 x 3 landscape of 30 m cells; each layer's cell holds 100 x row +
// column + 1, so the framed result names the layer's cell each took.
TEST(LayerPlacement, EachCellTakesTheLayersCellUnderItsCentre) {
  const georef landscape = grid(0, 60, 30, 2, 3);
  struct layer_case {
    const char* name;
    georef layer;
    std::vector<double> want;  // the interior, row by row; 0 outside
    int64_t outside;
    bool same;
  };
  const layer_case cases[] = {
      {"its own grid", grid(0, 60, 30, 2, 3), {1, 2, 3, 101, 102, 103}, 0, true},
      // Within 10^-9 of a cell is the same grid.
      {"its own grid, rounded", grid(1e-12, 60, 30, 2, 3), {1, 2, 3, 101, 102, 103}, 0, true},
      // 10 m cells from x = 10: centres x 15, 45, 75 fall in columns 0, 3,
      // 6, and y 45 and 15 in rows 1 and 4.
      {"a finer grid shifted", grid(10, 60, 10, 6, 7), {101, 104, 107, 401, 404, 407}, 0, false},
      // The same, a column short: the east centres lie outside.
      {"a finer grid short", grid(10, 60, 10, 6, 6), {101, 104, 0, 401, 404, 0}, 2, false},
      // 60 m cells: two landscape columns share one.
      {"a coarser grid", grid(0, 60, 60, 1, 2), {1, 1, 2, 1, 1, 2}, 0, false},
      // The same size but shifted 20 m east: not the same grid, the west
      // centres outside it.
      {"the size but not the place", grid(20, 60, 30, 2, 3), {0, 1, 2, 0, 101, 102}, 2, false},
  };
  for (const layer_case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<double> values;
    for (int64_t r = 0; r < test.layer.rows; ++r) {
      for (int64_t c = 0; c < test.layer.columns; ++c) values.push_back(double(100 * r + c + 1));
    }
    std::vector<double> framed(20, 0);
    const layer_placing placing =
        place_layer(landscape, test.layer, values.data(), nullptr, framed.data());
    EXPECT_EQ(placing.same, test.same);
    EXPECT_EQ(placing.outside, test.outside);
    EXPECT_EQ(placing.no_data, 0);
    for (int64_t i = 0; i < 20; ++i) {
      const int64_t r = i / 5 - 1, c = i % 5 - 1;
      const bool inside = r >= 0 && r < 2 && c >= 0 && c < 3;
      EXPECT_EQ(framed[std::size_t(i)], inside ? test.want[std::size_t(r * 3 + c)] : 0) << i;
    }
  }
}

TEST(LayerPlacement, NoDataGivesZeroAndIsCounted) {
  const georef landscape = grid(0, 60, 30, 2, 3);
  const std::vector<double> values = {5, 6, 7, 8, 9, 10};
  const std::vector<unsigned char> valid = {1, 0, 1, 1, 1, 0};
  std::vector<double> framed(20, 0);
  const layer_placing placing =
      place_layer(landscape, landscape, values.data(), valid.data(), framed.data());
  EXPECT_EQ(placing.no_data, 2);
  EXPECT_EQ(framed, (std::vector<double>{0, 0, 0, 0, 0, 0, 5, 0, 7, 0,  //
                                         0, 8, 9, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(LayerPlacement, TheWarningOfCellsOutside) {
  EXPECT_EQ(outside_warning("land.tif", "fine.tif", 24, 4, "no patch"),
            "warning: 4 of 24 cells of land.tif have their centre outside fine.tif: no patch "
            "there\n");
  EXPECT_EQ(outside_warning("land.tif", "fine.tif", 24, 0, "no patch"), "");
}

}  // namespace
