#include "georef/georef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// 30 m cells, 4 rows by 5 columns, top left corner at (500000, 4650000).
const georef kNorthUp{{500000, 30, 0, 4650000, 0, -30}, 4, 5};
// The same turned by 30 degrees: columns run along (cos, sin), rows along
// (sin, -cos), both times 30 m.
const double kCos = 30 * std::cos(M_PI / 6);
const double kSin = 30 * std::sin(M_PI / 6);
const georef kRotated{{500000, kCos, kSin, 4650000, kSin, -kCos}, 4, 5};

struct cell_case {
  const char* name;
  const georef* raster;
  map_point point;
  bool inside;
  int64_t row;
  int64_t column;
};

TEST(CellOf, FindsTheCellThatHoldsAPoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const cell_case cases[] = {
      {"first cell", &kNorthUp, {500015, 4649985}, true, 0, 0},
      {"top left corner is inside", &kNorthUp, {500000, 4650000}, true, 0, 0},
      {"left edge of column 2", &kNorthUp, {500060, 4649985}, true, 0, 2},
      {"top edge of row 3", &kNorthUp, {500001, 4649910}, true, 3, 0},
      {"last cell", &kNorthUp, {500149, 4649881}, true, 3, 4},
      {"right edge is outside", &kNorthUp, {500150, 4649985}, false, 0, 0},
      {"bottom edge is outside", &kNorthUp, {500015, 4649880}, false, 0, 0},
      {"west of the raster", &kNorthUp, {499999, 4649985}, false, 0, 0},
      {"north of the raster", &kNorthUp, {500015, 4650001}, false, 0, 0},
      {"not a number", &kNorthUp, {nan, 4649985}, false, 0, 0},
      {"rotated, a cell centre", &kRotated, map_at(kRotated, 2.5, 3.5), true, 2, 3},
      {"rotated, near the top left corner", &kRotated, map_at(kRotated, 0.01, 0.01), true, 0, 0},
      // North-up this point would be in the raster's box; turned, it is not.
      {"rotated, outside though in the box", &kRotated, map_at(kRotated, -0.5, 2), false, 0, 0},
  };
  for (const cell_case& c : cases) {
    int64_t row = -1, column = -1;
    EXPECT_EQ(cell_of(*c.raster, c.point, &row, &column), c.inside) << c.name;
    if (c.inside) {
      EXPECT_EQ(row, c.row) << c.name;
      EXPECT_EQ(column, c.column) << c.name;
    }
  }
}

TEST(CellOf, RefusesATransformWithoutInverse) {
  const georef flat{{0, 1, 1, 0, 1, 1}, 3, 3};
  int64_t row, column;
  EXPECT_FALSE(cell_of(flat, {0.5, 0.5}, &row, &column));
}

TEST(CellCentre, IsTheMiddleOfTheCell) {
  const map_point centre = cell_centre(kNorthUp, 1, 2);
  EXPECT_EQ(centre.x, 500075);
  EXPECT_EQ(centre.y, 4649955);
  // The zero frame's cells lie just outside.
  EXPECT_EQ(cell_centre(kNorthUp, -1, -1).x, 499985);
}

TEST(Georef, DescribesExtentAndCellSize) {
  EXPECT_EQ(extent_text(kNorthUp), "x from 500000 to 500150 and y from 4649880 to 4650000");
  EXPECT_DOUBLE_EQ(cell_width(kRotated), 30);
  EXPECT_DOUBLE_EQ(cell_height(kRotated), 30);
  EXPECT_TRUE(is_rotated(kRotated));
  EXPECT_FALSE(is_rotated(kNorthUp));
}

// A point outside a rotated raster is placed in the raster's own columns and
// rows: the box around it on the map holds points outside it.
TEST(Georef, SaysWhereAPointOutsideFalls) {
  const struct {
    const georef* raster;
    double row, column;
    const char* text;
  } cases[] = {
      {&kRotated, 2, -1.3,
       ": it falls on column -1.3, row 2.0 of the raster's own grid, whose columns run from 0 to 5 "
       "and rows from 0 to 4"},
      {&kRotated, 4.5, 2,
       ": it falls on column 2.0, row 4.5 of the raster's own grid, whose "
       "columns run from 0 to 5 and rows from 0 to 4"},
      {&kRotated, 1, -0.04,
       ": it falls on column -0.04, row 1.0 of the raster's own grid, whose "
       "columns run from 0 to 5 and rows from 0 to 4"},
      {&kNorthUp, 1, -2, ", whose extent is x from 500000 to 500150 and y from 4649880 to 4650000"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(outside_text(*test.raster, map_at(*test.raster, test.row, test.column)), test.text)
        << test.row << " " << test.column;
  }
}

}  // namespace
