/*
 * Checks how start sites are read from point layers and CSVs, and which inputs are refused. The
 * tests put their files into the fixture's scratch folder, read them back with read_sites against
 * UTM zone 33N or against no system at all, and look at the coordinates or at the words of the
 * error. GDAL is started in SetUp, before the fixture builds its coordinate system and before a
 * test makes a layer.
 */
#include "georef/gdal/points.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "georef/gdal/gdal_fixtures.h"
#include "georef/gdal/gdal_session.h"

namespace {

using ::testing::HasSubstr;

class Sites : public ::testing::Test {
 protected:
  void SetUp() override {
    start_gdal();
    utm_ = epsg_srs(32633);
  }

  // The stream is a temporary, destroyed at the end of its statement, so the file is flushed and
  // closed before its path is returned.
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name) << text;
    return dir_ + "/" + name;
  }

  scratch_folder folder_;
  // Bound to folder_ during construction, so folder_ must stay declared first.
  const std::string& dir_ = folder_.path();
  OGRSpatialReference utm_;
};

TEST_F(Sites, BringsALongitudeLatitudeLayerIntoTheRastersSystem) {
  // 15 E lies on the central meridian of UTM zone 33: easting 500000.
  const std::string path = dir_ + "/sites.gpkg";
  make_points(path, "GPKG", 4326, {{15.0, 42.0}, {15.01, 41.99}});
  std::vector<site> sites;
  ASSERT_TRUE(read_sites(path, &utm_, &sites).is_ok());
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_NEAR(sites[0].at.x, 500000, 1e-6);
  EXPECT_NEAR(sites[0].at.y, 4649776.22, 0.01);
  EXPECT_EQ(sites[0].in_file.x, 15.0);  // longitude first, whatever the axis order
  // At 42 N a hundredth of a degree of longitude is about 828 m, so the second point falls near
  // easting 500828.
  EXPECT_GT(sites[1].at.x, 500800);
  EXPECT_LT(sites[1].at.y, sites[0].at.y);
  EXPECT_EQ(sites[1].number, 2);
  EXPECT_TRUE(sites[1].has_fid);  // a GeoPackage has its fid column
  EXPECT_THAT(site_name(sites[1]), HasSubstr("point 2 (FID 2) at 15.01, 41.99 ("));
}

TEST_F(Sites, ReadsACsvOfXAndYInAnyCase) {
  // The comma inside the quotes would shift the second row's columns if the text were simply split
  // at commas.
  const std::string path =
      write("s.csv", "name,X,y\nfirst,500015.5,4649985\n\"second, quoted\",500045,4649955.25\n");
  std::vector<site> sites;
  ASSERT_TRUE(read_sites(path, &utm_, &sites).is_ok());
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[0].at.x, 500015.5);
  EXPECT_EQ(sites[1].at.y, 4649955.25);
  EXPECT_FALSE(sites[0].has_fid);
}

struct refusal_case {
  const char* name;
  std::string file;  // in the test's folder
  std::string text;  // written there when not empty
  const char* message;
};

TEST_F(Sites, RefusesWhatIsNoStartSite) {
  make_line_layer(dir_ + "/lines.geojson");
  make_points(dir_ + "/no_srs_raster.geojson", "GeoJSON", 4326, {{15, 42}});
  const refusal_case cases[] = {
      {"a value that is no number", "bad.csv", "x,y\n500000,4649000\n12a,4649000\n",
       "bad.csv point 2: x \"12a\" is not a number"},
      {"an empty value", "empty.csv", "x,y\n500000,\n", "point 1: y \"\" is not a number"},
      {"no y column", "noy.csv", "x,z\n1,2\n", "needs the columns x and y; its columns are x, z"},
      {"a line", "lines.geojson", "", "point 1 is a LINESTRING, not a point"},
      {"no such file", "missing.gpkg", "", "cannot open"},
  };
  for (const refusal_case& c : cases) {
    // Cases with no text name either a layer made above or a file left absent on purpose.
    if (!c.text.empty()) write(c.file, c.text);
    std::vector<site> sites;
    const Status status = read_sites(dir_ + "/" + c.file, &utm_, &sites);
    ASSERT_FALSE(status.is_ok()) << c.name;
    EXPECT_THAT(status.message(), HasSubstr(c.message)) << c.name;
  }
  std::vector<site> sites;
  const Status status = read_sites(dir_ + "/no_srs_raster.geojson", nullptr, &sites);
  ASSERT_FALSE(status.is_ok());
  EXPECT_THAT(status.message(), HasSubstr("but the raster has none"));
}

}  // namespace
