/*
 * Tests write_visit_raster end to end: a small landscape raster is made and opened, cells on its
 * framed grid are written as a GeoTIFF, and the file is read back through GDAL. The fixture holds
 * the landscape and a NoData mask for the tests to share, and its write helper takes an output
 * from begin to publish. The tests cover the choice of cell type, the grid and NoData carried over
 * from the landscape, cells given whole or in pieces, and what remains when an output is not
 * published. A last test, without the fixture, checks which names count as GeoTIFF.
 */
#include "georef/gdal/visit_raster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "georef/gdal/gdal_fixtures.h"
#include "georef/gdal/gdal_session.h"

namespace {

constexpr int kRows = 3;
constexpr int kColumns = 4;
// The frame adds a cell on each side, so the 3 x 4 raster becomes 5 x 6, or 30 cells.
constexpr int kFramed = (kRows + 2) * (kColumns + 2);

class VisitRasters : public ::testing::Test {
 protected:
  void SetUp() override {
    start_gdal();
    raster_spec spec;
    spec.rows = kRows;
    spec.columns = kColumns;
    spec.transform = {300000, 25, 0, 5000000, 0, -25};
    spec.epsg = 31467;  // with a datum shift, which the GeoTIFF keeps
    spec.values.assign(kRows * kColumns, 1);
    make_raster(folder_.at("land.tif"), spec);
    EXPECT_TRUE(open_raster(folder_.at("land.tif"), &land_).is_ok());
    no_data_.rows = kRows;
    no_data_.columns = kColumns;
    // The mask is indexed without the frame, row by row: row 1 column 1 is bit 1 * 4 + 1 = 5.
    no_data_.bits = {uint64_t{1} << 5};  // row 1 column 1
  }

  // Writes `cells` as out.tif and opens it.
  template <class Cells>
  GDALDatasetUniquePtr write(const Cells& cells, const no_data_cells& no_data,
                             std::string* type_name) {
    // The order matters: begin, write, publish. Until publish_outputs succeeds the data lies under
    // the temporary name, so out.tif can be opened only after it.
    gdal_output output;
    EXPECT_TRUE(begin_visit_raster(folder_.at("out.tif"), &output).is_ok());
    const char* type = nullptr;
    const Status written = write_visit_raster(cells, land_, no_data, &output, &type);
    EXPECT_TRUE(written.is_ok()) << written.message();
    EXPECT_EQ(folder_listing(folder_.path()).size(), 2u) << "the landscape and the temporary name";
    pending_output* const outputs[] = {&output};
    EXPECT_TRUE(publish_outputs(outputs).is_ok());
    *type_name = type;
    return GDALDatasetUniquePtr(GDALDataset::Open(folder_.at("out.tif").c_str(), GDAL_OF_RASTER));
  }

  // `type` must be the GDAL type that matches Cell, since RasterIO fills the vector's memory in
  // that type and converts from the band's own where they differ.
  template <class Cell>
  std::vector<Cell> cells_of(GDALDataset& dataset, GDALDataType type) {
    std::vector<Cell> cells(kRows * kColumns);
    EXPECT_EQ(dataset.GetRasterBand(1)->RasterIO(GF_Read, 0, 0, kColumns, kRows, cells.data(),
                                                 kColumns, kRows, type, 0, 0, nullptr),
              CE_None);
    return cells;
  }

  // Members are destroyed in reverse order, so the open raster goes before the folder object that
  // its file was made in.
  scratch_folder folder_;
  raster_file land_;
  no_data_cells no_data_;
};

// Framed counts: cell (r, c) inside the frame holds 10 r + c; the frame 99.
std::vector<uint64_t> framed_counts() {
  std::vector<uint64_t> counts(kFramed, 99);
  for (int r = 0; r < kRows; ++r) {
    // The + 1 on row and column steps over the frame: raster cell (0, 0) is framed index 1 * 6 + 1
    // = 7. A 99 read back would show that frame cells had leaked into the output.
    for (int c = 0; c < kColumns; ++c) counts[(r + 1) * (kColumns + 2) + c + 1] = 10 * r + c;
  }
  return counts;
}

TEST_F(VisitRasters, CountsLieOnTheRastersGridWithItsNoData) {
  const std::vector<uint64_t> counts = framed_counts();
  std::string type;
  GDALDatasetUniquePtr out = write(counts.data(), no_data_, &type);
  ASSERT_TRUE(out);
  EXPECT_EQ(type, "UInt32");
  EXPECT_EQ(out->GetRasterXSize(), kColumns);
  EXPECT_EQ(out->GetRasterYSize(), kRows);
  std::array<double, 6> transform{};
  out->GetGeoTransform(transform.data());
  // The coefficients are compared exactly, as the output must lie on the landscape's grid without
  // any rounding.
  EXPECT_EQ(transform, land_.grid.transform);
  EXPECT_TRUE(out->GetSpatialRef()->IsSame(land_.srs));
  int has_no_data = 0;
  EXPECT_EQ(out->GetRasterBand(1)->GetNoDataValue(&has_no_data), 4294967295.0);
  EXPECT_TRUE(has_no_data);
  const std::vector<uint32_t> cells = cells_of<uint32_t>(*out, GDT_UInt32);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      // Cell (1, 1) had the count 11, which the NoData value must replace; the other cells keep 10
      // r + c.
      EXPECT_EQ(cells[r * kColumns + c], r == 1 && c == 1 ? 4294967295u : uint32_t(10 * r + c));
    }
  }
}

// The same cells from pieces as from a whole array, and a count that
// UInt32 cannot hold beside its NoData takes UInt64.
TEST_F(VisitRasters, PiecesWriteWhatAWholeArrayWritesAndLargeCountsTakeUInt64) {
  std::vector<uint64_t> counts = framed_counts();
  // 2^32 - 1 is the value UInt32 output keeps for NoData, so this one count is enough to move the
  // whole band to UInt64. Framed index 1 * 6 + 4 = 10.
  counts[1 * (kColumns + 2) + 4] = 4294967295u;  // row 0 column 3
  const cell_pieces<uint64_t> pieces = [&](int64_t first, int64_t n, uint64_t* to) {
    std::copy(counts.begin() + first, counts.begin() + first + n, to);
  };
  std::string type;
  GDALDatasetUniquePtr out = write(pieces, no_data_cells{}, &type);
  ASSERT_TRUE(out);
  EXPECT_EQ(type, "UInt64");
  // Starts at 1 so that the check below passes only if GDAL itself clears the flag.
  int has_no_data = 1;
  out->GetRasterBand(1)->GetNoDataValue(&has_no_data);
  EXPECT_FALSE(has_no_data);  // the landscape has none
  const std::vector<uint64_t> cells = cells_of<uint64_t>(*out, GDT_UInt64);
  EXPECT_EQ(cells[3], 4294967295u);
  EXPECT_EQ(cells[2 * kColumns + 3], 23u);
}

TEST_F(VisitRasters, ExpectedVisitsTakeFloat64WithNaNForNoData) {
  std::vector<double> values(kFramed, 0.0);
  // Framed index 2 * 6 + 3 = 15.
  values[2 * (kColumns + 2) + 3] = 0.1;  // row 1 column 2
  std::string type;
  GDALDatasetUniquePtr out = write(values.data(), no_data_, &type);
  ASSERT_TRUE(out);
  EXPECT_EQ(type, "Float64");
  int has_no_data = 0;
  EXPECT_TRUE(std::isnan(out->GetRasterBand(1)->GetNoDataValue(&has_no_data)));
  EXPECT_TRUE(has_no_data);
  const std::vector<double> cells = cells_of<double>(*out, GDT_Float64);
  EXPECT_TRUE(std::isnan(cells[1 * kColumns + 1]));
  // 0.1 has no exact binary form, so equality holds only if the value never passed through a
  // narrower type.
  EXPECT_EQ(cells[1 * kColumns + 2], 0.1);
  EXPECT_EQ(cells[0], 0.0);
}

// An output begun and never published leaves nothing, as does a failed
// write.
TEST_F(VisitRasters, AnUnpublishedOutputLeavesNothing) {
  const std::vector<std::string> before = folder_listing(folder_.path());
  {
    // The inner scope destroys the output before the folder is listed again; it was written and
    // closed but never published, so its temporary file must go with it.
    gdal_output output;
    ASSERT_TRUE(begin_visit_raster(folder_.at("out.tif"), &output).is_ok());
    const std::vector<uint64_t> counts = framed_counts();
    const char* type = nullptr;
    ASSERT_TRUE(write_visit_raster(counts.data(), land_, no_data_, &output, &type).is_ok());
  }
  EXPECT_EQ(folder_listing(folder_.path()), before);
  // A missing folder is reported by begin already, and the message names the path asked for, not
  // the temporary one.
  gdal_output nowhere;
  EXPECT_EQ(begin_visit_raster(folder_.at("none/out.tif"), &nowhere).message(),
            "create " + folder_.at("none/out.tif") + ": No such file or directory");
}

TEST(GeotiffNames, AreTifOrTiffInAnyCase) {
  for (const char* name : {"v.tif", "a/v.TIFF", "v.Tif"}) EXPECT_TRUE(is_geotiff_path(name));
  // A bare ".tif" is refused because the name must be longer than its extension.
  for (const char* name : {"v.npy", "v.txt", ".tif", "vtif", "v.tif.txt"})
    EXPECT_FALSE(is_geotiff_path(name)) << name;
}

}  // namespace
