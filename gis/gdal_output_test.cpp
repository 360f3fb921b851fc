/*
 * Checks, with a real shapefile in a scratch folder, that an output made of several files appears
 * under its final names after publish() and leaves nothing behind when it is dropped unpublished.
 */
#include "gis/gdal_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "gis/gdal_fixtures.h"
#include "gis/gdal_session.h"

namespace {

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override { start_gdal(); }

  std::set<std::string> listing() const {
    const std::vector<std::string> names = folder_listing(dir_);
    return {names.begin(), names.end()};
  }

  // A shapefile of one empty layer, which GDAL writes as four files.
  void make_shapefile(gdal_output* output, const std::string& path) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    // begin() fills in the path to create the dataset at, which is not the final one.
    std::string writing;
    ASSERT_TRUE(output->begin(path, &writing).is_ok());
    ASSERT_TRUE(
        output->adopt(driver->Create(writing.c_str(), 0, 0, 0, GDT_Unknown, nullptr)).is_ok());
    OGRSpatialReference srs = epsg_srs(32633);
    output->dataset()->CreateLayer("t", &srs, wkbLineString, nullptr);
    ASSERT_TRUE(output->close().is_ok());
  }

  // Declared before dir_, which refers to its path: members are initialized in this order.
  scratch_folder folder_;
  const std::string& dir_ = folder_.path();
};

TEST_F(Outputs, ADatasetIsRenamedOrRemovedWithItsSideFiles) {
  {
    // Closed but never published, so the end of this scope must remove all four files.
    gdal_output unfinished;
    make_shapefile(&unfinished, dir_ + "/t.shp");
    EXPECT_EQ(listing().size(), 4u);  // .shp .shx .dbf .prj under the temporary name
  }
  EXPECT_TRUE(listing().empty());
  gdal_output finished;
  make_shapefile(&finished, dir_ + "/t.shp");
  ASSERT_TRUE(finished.publish().is_ok());
  EXPECT_EQ(listing(), (std::set<std::string>{"t.dbf", "t.prj", "t.shp", "t.shx"}));
}

}  // namespace
