#include "gis/density_raster.h"

#include <gtest/gtest.h>

#include "gis/gdal_fixtures.h"
#include "gis/gdal_session.h"

namespace {

class DensityRaster : public ::testing::Test {
 protected:
  void SetUp() override {
    start_gdal();
    raster_spec spec;
    spec.rows = 2;
    spec.columns = 3;
    spec.transform = {1000, 10, 0, 2000, 0, -10};
    spec.values.assign(6, 1);
    make_raster(dir_ + "/r.tif", spec);
    ASSERT_TRUE(open_raster(dir_ + "/r.tif", &raster_).is_ok());
  }

  // Counts in the frame of a 2 by 3 raster: row r, column c holds 10 r + c.
  visit_density counts(uint64_t last) {
    visit_density density(grid_shape{4, 5});
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) density.counts[std::size_t((r + 1) * 5 + c + 1)] = 10u * r + c;
    }
    density.counts[13] = last;  // row 1, column 2
    density.counts[0] = 7;      // on the frame
    return density;
  }

  scratch_folder folder_;
  const std::string& dir_ = folder_.path();
  raster_file raster_;
};

TEST_F(DensityRaster, WritesCountsOnTheRastersGridInEveryFormat) {
  for (const char* name : {"d.tif", "d.asc", "d.img"}) {
    const std::string path = dir_ + "/" + name;
    const visit_density density = counts(12);
    gdal_output output;
    const char* type = "";
    ASSERT_TRUE(write_density_raster(density, raster_, path, &output, &type).is_ok()) << name;
    ASSERT_TRUE(output.publish().is_ok()) << name;
    EXPECT_STREQ(type, "UInt32");
    EXPECT_EQ(on_frame(density), 7u);

    GDALDatasetUniquePtr back(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(back) << name;
    double transform[6];
    ASSERT_EQ(back->GetGeoTransform(transform), CE_None);
    EXPECT_EQ(transform[0], 1000) << name;
    EXPECT_EQ(transform[5], -10) << name;
    ASSERT_NE(back->GetSpatialRef(), nullptr) << name;
    EXPECT_TRUE(back->GetSpatialRef()->IsSame(raster_.srs)) << name;
    double cells[6];
    ASSERT_EQ(back->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 3, 2, cells, 3, 2, GDT_Float64, 0, 0,
                                               nullptr),
              CE_None);
    EXPECT_EQ(cells[0], 0) << name;
    EXPECT_EQ(cells[4], 11) << name;
    EXPECT_EQ(cells[5], 12) << name;
  }
}

TEST_F(DensityRaster, TakesDoublesForACountBeyondUInt32) {
  const uint64_t big = (uint64_t{1} << 32) + 5;
  const visit_density density = counts(big);
  gdal_output output;
  const char* type = "";
  const std::string path = dir_ + "/big.tif";
  ASSERT_TRUE(write_density_raster(density, raster_, path, &output, &type).is_ok());
  ASSERT_TRUE(output.publish().is_ok());
  EXPECT_STREQ(type, "Float64");
  GDALDatasetUniquePtr back(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
  EXPECT_EQ(back->GetRasterBand(1)->GetRasterDataType(), GDT_Float64);
  double last = 0;
  ASSERT_EQ(back->GetRasterBand(1)->RasterIO(GF_Read, 2, 1, 1, 1, &last, 1, 1, GDT_Float64, 0, 0,
                                             nullptr),
            CE_None);
  EXPECT_EQ(last, double(big));
}

}  // namespace
