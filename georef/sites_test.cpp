/*
 * Checks the cell found for a site and the exact words of the error and the note, on one small
 * raster whose cells can be worked out by hand.
 */
#include "georef/sites.h"

#include <gtest/gtest.h>

namespace {

// 100 m cells, 2 rows by 3 columns, top left corner at (500000, 4650200).
const georef kRaster{{500000, 100, 0, 4650200, 0, -100}, 2, 3};

TEST(PlaceSite, GivesTheCellOrNamesTheSiteAndTheExtent) {
  site inside{{500250, 4650150}, {500250, 4650150}, 1};
  int64_t row = -1, column = -1;
  ASSERT_TRUE(place_site(kRaster, inside, "sites.csv", "land.tif", &row, &column).is_ok());
  // (4650200 - 4650150) / 100 = 0.5 gives row 0, and (500250 - 500000) / 100 = 2.5 gives column 2.
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 2);

  // Brought from another coordinate system: both positions are named.
  site outside{{500300, 4650150}, {15.5, 42}, 2, 7, true};
  // x 500300 is exactly the east edge, column 3 of 0 to 2, so the edge itself counts as outside.
  const Status status = place_site(kRaster, outside, "sites.gpkg", "land.tif", &row, &column);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(),
            "sites.gpkg point 2 (FID 7) at 15.5, 42 (500300, 4650150 in the raster's coordinate "
            "system) lies outside land.tif, whose extent is x from 500000 to 500300 and y from "
            "4650000 to 4650200");
}

TEST(NeverMovesText, NamesTheSiteAndItsCell) {
  const site point{{500050, 4650050}, {500050, 4650050}, 3};
  EXPECT_EQ(never_moves_text("starts", point, 1, 0),
            "starts point 3 at 500050, 4650050 lies on row 1 column 0, whose fitness is 0: it "
            "will never move");
}

}  // namespace
