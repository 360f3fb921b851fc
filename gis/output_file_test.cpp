/*
 * Runs text and GDAL outputs in a scratch folder and compares the names found there with those
 * expected. An output destroyed unfinished must leave nothing, and a committed or published one
 * just its final names. The unfinished outputs live in an inner block, so that their destructors
 * have run before the folder is listed.
 */
#include "gis/output_file.h"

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

  // A set, so that the comparisons do not depend on the order in which the folder is read.
  std::set<std::string> listing() const {
    const std::vector<std::string> names = folder_listing(dir_);
    return {names.begin(), names.end()};
  }

  // A shapefile of one empty layer, which GDAL writes as four files.
  void make_shapefile(gdal_output* output, const std::string& path) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    std::string writing;
    ASSERT_TRUE(output->begin(path, &writing).is_ok());
    ASSERT_TRUE(
        output->adopt(driver->Create(writing.c_str(), 0, 0, 0, GDT_Unknown, nullptr)).is_ok());
    OGRSpatialReference srs = epsg_srs(32633);
    output->dataset()->CreateLayer("t", &srs, wkbLineString, nullptr);
    // Closing writes out the files, so a test can count them before publish().
    ASSERT_TRUE(output->close().is_ok());
  }

  scratch_folder folder_;
  const std::string& dir_ = folder_.path();
};

TEST_F(Outputs, TemporaryNameKeepsFolderAndExtension) {
  const std::string name = temporary_path("out/tracks.shp");
  EXPECT_THAT(name, ::testing::MatchesRegex("out/\\.tracks\\.[0-9]+-[0-9]+\\.tmp\\.shp"));
  // The counter in the name moves on with each call, even for the same path.
  EXPECT_NE(temporary_path("out/tracks.shp"), name);
}

TEST_F(Outputs, TextAppearsOnlyWhenCommitted) {
  {
    text_output unfinished;
    ASSERT_TRUE(unfinished.open(dir_ + "/m.txt").is_ok());
    ASSERT_TRUE(unfinished.write("0 0\n").is_ok());
  }
  EXPECT_TRUE(listing().empty());
  text_output finished;
  ASSERT_TRUE(finished.open(dir_ + "/m.txt").is_ok());
  ASSERT_TRUE(finished.write("0 0\n").is_ok());
  ASSERT_TRUE(finished.commit().is_ok());
  EXPECT_EQ(listing(), std::set<std::string>{"m.txt"});
}

TEST_F(Outputs, ADatasetIsRenamedOrRemovedWithItsSideFiles) {
  {
    gdal_output unfinished;
    make_shapefile(&unfinished, dir_ + "/t.shp");
    // The temporary names begin with a dot, so the listing has to include hidden files.
    EXPECT_EQ(listing().size(), 4u);  // .shp .shx .dbf .prj under the temporary name
  }
  EXPECT_TRUE(listing().empty());
  gdal_output finished;
  make_shapefile(&finished, dir_ + "/t.shp");
  ASSERT_TRUE(finished.publish().is_ok());
  EXPECT_EQ(listing(), (std::set<std::string>{"t.dbf", "t.prj", "t.shp", "t.shx"}));
}

// An output through a symbolic link goes to the link's target and leaves
// the link; devices are written in place, never replaced.
TEST_F(Outputs, FollowsLinksAndWritesDevicesInPlace) {
  // The target does not exist yet, so open() writes through the link and creates it.
  ASSERT_EQ(::symlink("target.txt", (dir_ + "/m.txt").c_str()), 0);
  text_output linked;
  ASSERT_TRUE(linked.open(dir_ + "/m.txt").is_ok());
  ASSERT_TRUE(linked.write("0\n").is_ok());
  ASSERT_TRUE(linked.commit().is_ok());
  struct stat link;
  ASSERT_EQ(::lstat((dir_ + "/m.txt").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(listing(), (std::set<std::string>{"m.txt", "target.txt"}));

  EXPECT_TRUE(place_output("/dev/stdout").direct);
  EXPECT_TRUE(place_output("/dev/null").direct);
  EXPECT_FALSE(place_output(dir_ + "/new.txt").direct);
  // By now target.txt exists and the link is resolved. realpath resolves links in the folder part
  // too, so this equality needs a `dir_` without any.
  EXPECT_EQ(place_output(dir_ + "/m.txt").path, dir_ + "/target.txt");
  gdal_output raster;
  std::string writing;
  EXPECT_FALSE(raster.begin("/dev/null", &writing).is_ok());
}

}  // namespace
