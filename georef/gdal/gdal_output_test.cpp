#include "georef/gdal/gdal_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "georef/gdal/gdal_fixtures.h"
#include "georef/gdal/gdal_session.h"

namespace {

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override { start_gdal(); }

  std::set<std::string> listing() const {
    const std::vector<std::string> names = folder_listing(dir_);
    return {names.begin(), names.end()};
  }

  // A shapefile of one empty layer, which GDAL writes as four files.
  void make_shapefile(gdal_output* output, const std::string& path, bool close = true) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    std::string writing;
    ASSERT_TRUE(output->begin(path, &writing).is_ok());
    ASSERT_TRUE(
        output->adopt(driver->Create(writing.c_str(), 0, 0, 0, GDT_Unknown, nullptr)).is_ok());
    OGRSpatialReference srs = epsg_srs(32633);
    output->dataset()->CreateLayer("t", &srs, wkbLineString, nullptr);
    if (close) {
      ASSERT_TRUE(output->close().is_ok());
    }
  }

  scratch_folder folder_;
  const std::string& dir_ = folder_.path();
};

TEST_F(Outputs, ADatasetIsRenamedOrRemovedWithItsSideFiles) {
  {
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

// The signal handler only unlinks names computed beforehand: every file
// GDAL makes beside the dataset must be among them.
TEST_F(Outputs, ASignalRemovesTheDatasetWithItsSideFiles) {
  const pid_t child = ::fork();
  if (child == 0) {
    gdal_output open_dataset;
    make_shapefile(&open_dataset, dir_ + "/t.shp", false);
    if (folder_listing(dir_).size() < 3) ::_exit(3);
    ::raise(SIGTERM);
    ::_exit(4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(listing().empty()) << *listing().begin();
}

// Errors name the user's path: not the temporary one, which GDAL knows.
TEST_F(Outputs, ErrorsNameTheUsersPath) {
  gdal_output nowhere;
  std::string writing;
  EXPECT_EQ(nowhere.begin(dir_ + "/none/t.gpkg", &writing).message(),
            "create " + dir_ + "/none/t.gpkg: No such file or directory");
  gdal_output refused;
  ASSERT_TRUE(refused.begin(dir_ + "/t.gpkg", &writing).is_ok());
  CPLError(CE_Failure, CPLE_FileIO, "cannot write %s", writing.c_str());
  EXPECT_EQ(refused.failure("", "").message(),
            "write " + dir_ + "/t.gpkg: cannot write " + dir_ + "/t.gpkg");
}

}  // namespace
