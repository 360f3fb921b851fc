/*
 * Writes rasters to a scratch folder, reads them back through open_raster, band_reader and
 * read_framed_band, and compares the framed grid cell by cell or the refusal word by word. The
 * fixture's frame() runs that whole path and stops at the first status that is not ok, which it
 * returns. What was read stays in the fixture's members, where at() and found_ show it to the
 * test. Most inputs come from ramp(), whose values tell a cell's position, so a misplaced row or
 * column shows as a wrong number.
 */
#include "georef/gdal/band_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "georef/gdal/gdal_fixtures.h"
#include "georef/gdal/gdal_session.h"

namespace {

using ::testing::HasSubstr;

class Bands : public ::testing::Test {
 protected:
  void SetUp() override { start_gdal(); }

  // Opens `spec` written as a GeoTIFF and frames band `band` of it, on
  // `threads` threads.
  Status frame(const raster_spec& spec, int64_t band, value_meaning meaning, int64_t threads) {
    const std::string path = folder_.at("r.tif");
    make_raster(path, spec);
    Status status = open_raster(path, &raster_);
    if (status.is_ok()) status = reader_.open(raster_, band, meaning);
    // Zeroed anew for each call: read_framed_band leaves the frame's first and last rows to its
    // caller, and a test may call frame() more than once.
    framed_.assign(std::size_t((spec.rows + 2) * (spec.columns + 2)), 0);
    if (status.is_ok()) status = read_framed_band(reader_, threads, framed_.data(), &found_);
    return status;
  }

  // Takes raster positions, so -1 and the raster's own row or column count reach the frame around
  // it.
  double at(int64_t row, int64_t column) const {
    return framed_[std::size_t((row + 1) * (raster_.grid.columns + 2) + column + 1)];
  }

  scratch_folder folder_;
  raster_file raster_;
  band_reader reader_;
  std::vector<double> framed_;
  framed_band found_;
};

// Cell (row, column) holds row * columns + column + 1. No value is 0, so a 0 in the framed grid
// can only be frame, NoData or NaN.
raster_spec ramp(int rows, int columns) {
  raster_spec spec;
  spec.rows = rows;
  spec.columns = columns;
  spec.type = GDT_Float64;
  for (int i = 0; i < rows * columns; ++i) spec.values.push_back(1 + i);
  return spec;
}

TEST_F(Bands, FramesEveryValueWithItsNoDataZeroAndMarked) {
  raster_spec spec = ramp(5, 7);
  spec.no_data = -1;
  // Cells (0, 3) and (2, 6) of the 7 columns.
  spec.values[3] = spec.values[20] = -1;
  spec.values[9] = NAN;  // no NoData, but never entered
  ASSERT_TRUE(frame(spec, 1, value_meaning::kFitness, 3).is_ok());
  EXPECT_EQ(found_.no_data, 2);
  for (int64_t row = -1; row <= 5; ++row) {
    for (int64_t column = -1; column <= 7; ++column) {
      const bool frame = row < 0 || row == 5 || column < 0 || column == 7;
      const int64_t i = row * 7 + column;
      const bool empty = frame || i == 3 || i == 20 || i == 9;
      EXPECT_EQ(at(row, column), empty ? 0 : double(i + 1)) << row << " " << column;
      // The NaN at (1, 2) becomes 0 like NoData but must not be marked or counted as such.
      if (!frame) {
        EXPECT_EQ(found_.cells.is_no_data(row, column), i == 3 || i == 20);
      }
    }
  }
}

TEST_F(Bands, AppliesTheBandsScaleAndOffsetAndResistance) {
  raster_spec spec = ramp(2, 3);
  spec.scale = 0.5;
  spec.offset = 1;
  ASSERT_TRUE(frame(spec, 1, value_meaning::kResistance, 1).is_ok());
  EXPECT_TRUE(found_.cells.empty());  // no mask: nothing kept
  // Scaling comes before the inverse: stored 1 is 1.5 and gives 1 / 1.5; stored 6 is 4 and gives
  // 0.25.
  EXPECT_EQ(at(0, 0), 1 / (1 * 0.5 + 1));
  EXPECT_EQ(at(1, 2), 1 / (6 * 0.5 + 1));
}

TEST_F(Bands, ReadsTheBandAsked) {
  raster_spec spec = ramp(3, 4);
  spec.bands = 2;
  // Band 2 holds 100 to 111, apart from band 1's 1 to 12, so reading the wrong band cannot pass.
  for (int i = 0; i < 12; ++i) spec.values.push_back(100 + i);
  ASSERT_TRUE(frame(spec, 2, value_meaning::kFitness, 2).is_ok());
  EXPECT_EQ(at(0, 0), 100);
  EXPECT_EQ(at(2, 3), 111);
}

// The first refused value in row order is reported, however the rows are
// split among threads, in the import's words.
TEST_F(Bands, RefusesTheFirstValueInRowOrderOnAnyNumberOfThreads) {
  raster_spec spec = ramp(40, 3);
  spec.values[30 * 3 + 1] = -2;
  spec.values[35 * 3 + 0] = -3;
  // One thread meets both bad rows in one piece. Four give a last piece of rows 30 to 39, again
  // with both; sixteen put row 30 in piece 12 and row 35 in piece 14, so the order of the pieces
  // decides.
  for (const int64_t threads : {1, 4, 16}) {
    const Status status = frame(spec, 1, value_meaning::kFitness, threads);
    // The map position is the cell's centre: 500000 + 1.5 * 30 = 500045 and 4650000 - 30.5 * 30 =
    // 4649085.
    EXPECT_EQ(status.message(), folder_.at("r.tif") + " band 1 row 30 column 1 (map 500045, " +
                                    "4649085): value -2 is refused: a fitness must not be negative")
        << threads;
  }
}

TEST_F(Bands, RefusesABandOutOfRange) {
  // The nearest numbers on either side of the only band.
  for (const int64_t band : {0, 2}) {
    const Status status = frame(ramp(2, 2), band, value_meaning::kFitness, 1);
    EXPECT_EQ(status.message(), folder_.at("r.tif") + ": band " + std::to_string(band) +
                                    " is out of range: the raster has 1 band");
  }
}

// A band of many blocks reads whole, each block of rows in its place.
TEST_F(Bands, ReadsABandOfManyBlocks) {
  // 1000 columns: 1048 rows a block; 2500 rows take three.
  raster_spec spec = ramp(2500, 1000);
  spec.type = GDT_Float32;  // holds every value of the ramp exactly
  spec.no_data = 7;
  ASSERT_TRUE(frame(spec, 1, value_meaning::kFitness, 4).is_ok());
  EXPECT_EQ(found_.no_data, 1);
  EXPECT_TRUE(found_.cells.is_no_data(0, 6));
  // Row 1048 opens the second block and row 2499 ends the third, which has only 404 rows; a block
  // framed at the wrong offset would show here.
  EXPECT_EQ(at(1048, 0), 1048 * 1000 + 1);
  EXPECT_EQ(at(2499, 999), 2500 * 1000);
}

}  // namespace
