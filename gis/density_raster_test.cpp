/*
 * Writes densities over a raster of 2 rows by 3 columns through write_density_raster, opens the
 * published file with GDAL and compares cells, type and georeference with what went in. The
 * fixture makes the source raster, and counts() builds the framed grid with one cell left for the
 * test to set. The limits of the formats are probed from both sides, with the largest count that
 * fits and the next one. The tests of refusal end by listing the folder, so a file left behind
 * makes them fail.
 */
#include "gis/density_raster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "georef/gdal/gdal_fixtures.h"
#include "georef/gdal/gdal_session.h"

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
    // The 2 by 3 raster with a frame one cell wide on each side is 4 by 5, so raster cell (r, c)
    // has index (r + 1) x 5 + c + 1.
    visit_density density(grid_shape{4, 5});
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) density.counts[std::size_t((r + 1) * 5 + c + 1)] = 10u * r + c;
    }
    // 2 x 5 + 3 = 13. This replaces the 12 the loop put there, so counts(12) keeps the plain
    // pattern.
    density.counts[13] = last;  // row 1, column 2
    // A value on the corner of the frame must show up in on_frame and in no cell of the written
    // raster.
    density.counts[0] = 7;      // on the frame
    return density;
  }

  // dir_ is initialised from folder_.path(), and members are initialised in the order they are
  // declared, so folder_ has to stay above dir_.
  scratch_folder folder_;
  const std::string& dir_ = folder_.path();
  raster_file raster_;
};

TEST_F(DensityRaster, WritesCountsOnTheRastersGridInEveryFormat) {
  for (const char* name : {"d.tif", "d.asc", "d.img"}) {
    const std::string path = dir_ + "/" + name;
    const bool ascii = std::string(name) == "d.asc";
    const visit_density density = counts(12);
    gdal_output output;
    const char* type = "";
    ASSERT_TRUE(write_density_raster(density, raster_, path, &output, &type).is_ok()) << name;
    // The dataset is written under a temporary name, so there is nothing to open at `path` until
    // it is published.
    ASSERT_TRUE(output.publish().is_ok()) << name;
    EXPECT_STREQ(type, ascii ? "Int32" : "UInt32");
    EXPECT_EQ(on_frame(density), 7u);

    GDALDatasetUniquePtr back(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(back) << name;
    // GDAL reads the band back as integers: an ASCII grid of Float32 would
    // turn 16777217 visits into 16777216.
    EXPECT_EQ(back->GetRasterBand(1)->GetRasterDataType(), ascii ? GDT_Int32 : GDT_UInt32);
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
    // Index 4 of the 3 columns is row 1, column 1, which holds 10 x 1 + 1 = 11. An offset wrong by
    // the frame would show here.
    EXPECT_EQ(cells[4], 11) << name;
    EXPECT_EQ(cells[5], 12) << name;
  }
}

TEST_F(DensityRaster, TakesDoublesForACountBeyondUInt32) {
  // 4294967301 is past UINT32_MAX but far below 2^53, so a double holds it exactly and the
  // comparison below can ask for equality.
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
  // Reads one cell at x offset 2, y offset 1, the place where counts() puts its argument.
  ASSERT_EQ(back->GetRasterBand(1)->RasterIO(GF_Read, 2, 1, 1, 1, &last, 1, 1, GDT_Float64, 0, 0,
                                             nullptr),
            CE_None);
  EXPECT_EQ(last, double(big));
}

struct refused_count {
  const char* name;
  uint64_t count;
  const char* message;  // empty: written exactly
};

// The counts each format holds exactly are written; larger ones are
// refused, and leave no file.
TEST_F(DensityRaster, RefusesCountsTheFormatCannotHold) {
  // 16777217 is 2^24 + 1, the first integer a Float32 cannot hold, so it shows that the ASCII grid
  // does not pass through Float32.
  const refused_count cases[] = {
      {"e.asc", 16777217, ""},
      {"f.asc", 2147483647, ""},
      {"g.asc", 2147483648,
       "a cell of 2147483648 visits is more than an ESRI ASCII grid, read as Int32, holds exactly "
       "(2147483647); write the density as .tif"},
      {"h.img", uint64_t{1} << 53, ""},
      {"i.tif", (uint64_t{1} << 53) + 1,
       "a cell of 9007199254740993 visits is more than a Float64 cell holds exactly "
       "(9007199254740992)"},
  };
  for (const refused_count& test : cases) {
    const std::string path = dir_ + "/" + test.name;
    const visit_density density = counts(test.count);
    gdal_output output;
    const char* type = "";
    const Status status = write_density_raster(density, raster_, path, &output, &type);
    if (*test.message != '\0') {
      EXPECT_EQ(status.message(), path + ": " + test.message);
      // The count is checked before the output is begun, so a refused case has nothing to publish
      // or read back.
      continue;
    }
    ASSERT_TRUE(status.is_ok()) << test.name << ": " << status.message();
    ASSERT_TRUE(output.publish().is_ok());
    GDALDatasetUniquePtr back(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(back) << test.name;
    double last = 0;
    ASSERT_EQ(back->GetRasterBand(1)->RasterIO(GF_Read, 2, 1, 1, 1, &last, 1, 1, GDT_Float64, 0, 0,
                                               nullptr),
              CE_None);
    EXPECT_EQ(last, double(test.count)) << test.name;
  }
  for (const std::string& name : folder_listing(dir_)) {
    // Prefixes rather than full names, since a format may put side files such as a .prj next to
    // the raster. The refused g.asc and i.tif match none of them.
    EXPECT_TRUE(name == "r.tif" || name.starts_with("e.") || name.starts_with("f.") ||
                name.starts_with("h."))
        << name << " was left";
  }
}

// DHDN / Gauss-Kruger zone 3 carries a seven-parameter datum shift that
// HFA and the ASCII grid's .prj lose: the cells would land hundreds of
// metres away, so those formats are refused for it, naming the change.
TEST_F(DensityRaster, RefusesAFormatThatLosesTheCoordinateSystem) {
  raster_spec spec;
  spec.rows = 2;
  spec.columns = 3;
  spec.transform = {3500000, 10, 0, 5500000, 0, -10};
  spec.epsg = 31467;
  spec.values.assign(6, 1);
  make_raster(dir_ + "/gk.tif", spec);
  raster_file gauss_kruger;
  ASSERT_TRUE(open_raster(dir_ + "/gk.tif", &gauss_kruger).is_ok());
  for (const char* name : {"d.img", "d.asc", "d.tif"}) {
    const std::string path = dir_ + "/" + name;
    gdal_output output;
    const char* type = "";
    const Status status = write_density_raster(counts(1), gauss_kruger, path, &output, &type);
    if (std::string(name) == "d.tif") {
      // The .tif is accepted but deliberately not published, so it too must be gone when the
      // folder is listed.
      ASSERT_TRUE(status.is_ok()) << status.message();
      continue;
    }
    EXPECT_THAT(status.message(),
                ::testing::MatchesRegex(path + " cannot carry the coordinate system of " + dir_ +
                                        "/gk.tif exactly: .*towgs84=598.1,73.7,418.2,0.202,0.045,"
                                        "-2.455,6.7.*; write the density as .tif"))
        << name;
  }
  // The .img and .asc were refused after being written and read back, so this also checks that an
  // output dropped without publish() takes its temporary files with it.
  EXPECT_EQ(folder_listing(dir_), (std::vector<std::string>{"gk.tif", "r.tif"}));
}

}  // namespace
