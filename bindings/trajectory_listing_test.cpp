#include "bindings/trajectory_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// A run's folder with the files of points 0, 1 and 10, and p01.txt, which
// no run writes; removed afterwards.
class RunFolder : public ::testing::Test {
 protected:
  static constexpr const char* kFiles[] = {"p0.txt", "p1.txt", "p10.txt", "p01.txt"};

  void SetUp() override {
    char name[] = "/tmp/listing_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    for (const char* file : kFiles) {
      std::FILE* f = std::fopen((dir_ + "/" + file).c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
  }
  void TearDown() override {
    for (const char* file : kFiles) std::remove((dir_ + "/" + file).c_str());
    ::rmdir(dir_.c_str());
  }

  std::vector<std::string> in_dir(std::vector<std::string> names) const {
    for (std::string& name : names) name = dir_ + "/" + name;
    return names;
  }

  std::string dir_;
};

TEST_F(RunFolder, ListsEveryFileOfARunInOrderOfItsPoint) {
  for (const std::string& folder : {dir_, dir_ + "/"}) {
    trajectory_listing listing;
    ASSERT_TRUE(list_trajectories(folder, std::nullopt, &listing).is_ok());
    EXPECT_EQ(listing.paths, in_dir({"p0.txt", "p1.txt", "p10.txt"}));
    EXPECT_EQ(listing.points, (std::vector<int64_t>{0, 1, 10}));
  }
}

TEST_F(RunFolder, ListsTheFilesOfARunOfSoManyPoints) {
  trajectory_listing listing;
  ASSERT_TRUE(list_trajectories(dir_, 2, &listing).is_ok());
  EXPECT_EQ(listing.paths, in_dir({"p0.txt", "p1.txt"}));
  EXPECT_EQ(listing.points, (std::vector<int64_t>{0, 1}));
  // A listing is made afresh, and a run of no points has no files.
  ASSERT_TRUE(list_trajectories(dir_, 0, &listing).is_ok());
  EXPECT_TRUE(listing.paths.empty());
  EXPECT_TRUE(listing.points.empty());
}

// Files that skip a number are not all one run's: the listing says which
// are missing, for a warning; a run's own listing has none.
TEST_F(RunFolder, SaysWhichFilesAreMissingBetweenTheFirstAndTheLast) {
  const std::string tail =
      ": a run writes every file from p0.txt to its last, so some of its files are missing";
  trajectory_listing listing;
  ASSERT_TRUE(list_trajectories(dir_, std::nullopt, &listing).is_ok());
  EXPECT_EQ(listing.gaps, dir_ +
                              " has no p2.txt, p3.txt, p4.txt or 5 others, though it holds "
                              "p0.txt to p10.txt" +
                              tail);
  ASSERT_TRUE(list_trajectories(dir_, 2, &listing).is_ok());
  EXPECT_EQ(listing.gaps, "");
  std::remove((dir_ + "/p10.txt").c_str());
  ASSERT_TRUE(list_trajectories(dir_, std::nullopt, &listing).is_ok());
  EXPECT_EQ(listing.gaps, "");
  std::remove((dir_ + "/p0.txt").c_str());
  std::FILE* f = std::fopen((dir_ + "/p4.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_TRUE(list_trajectories(dir_, std::nullopt, &listing).is_ok());
  EXPECT_EQ(listing.gaps, dir_ +
                              " has no p0.txt, p2.txt or p3.txt, though it holds p1.txt to "
                              "p4.txt" +
                              tail);
  std::remove((dir_ + "/p4.txt").c_str());
}

// The words are random_move_plot's, whose listing this is; the kind and
// errno tell the bindings which exception or condition it is.
TEST_F(RunFolder, RefusesARunWithAFileMissingInThePlotsWords) {
  trajectory_listing listing;
  const Status status = list_trajectories(dir_, 3, &listing);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "open " + dir_ +
                                  "/p2.txt: No such file or directory: a run of 3 points writes "
                                  "p0.txt to p2.txt");
  EXPECT_EQ(status.kind(), status_kind::kIo);
  EXPECT_EQ(status.errno_value(), ENOENT);
  EXPECT_TRUE(listing.paths.empty());
  EXPECT_TRUE(listing.points.empty());
}

TEST_F(RunFolder, RefusesAFolderThatIsNotThere) {
  trajectory_listing listing;
  const Status status = list_trajectories(dir_ + "/none", std::nullopt, &listing);
  EXPECT_EQ(status.message(), "open " + dir_ + "/none: No such file or directory");
  EXPECT_EQ(status.errno_value(), ENOENT);
}

}  // namespace
