/*
 * These tests check how the files of a run are named and how a run with a file missing is refused.
 * The fixture makes a folder with two empty files, so the run length asked for decides whether a
 * file is missing. The path tests need no folder, since they only join strings.
 */
#include "trajectory/trajectory_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A fresh folder holding p0.txt and p1.txt, removed afterwards.
class RunFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array and not
    // a pointer to a literal.
    char name[] = "/tmp/run_files_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    for (const char* file : {"p0.txt", "p1.txt"}) {
      std::FILE* f = std::fopen((dir_ + "/" + file).c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so the files have to go first.
    for (const char* file : {"p0.txt", "p1.txt"}) std::remove((dir_ + "/" + file).c_str());
    ::rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(RunFiles, NamesEachFileOfTheRunInItsFolder) {
  // A slash already at the end of the folder is not doubled: both spellings give the same names.
  for (const std::string& folder : {dir_, dir_ + "/"}) {
    std::vector<std::string> names;
    ASSERT_TRUE(run_trajectory_files(2, &names, folder).is_ok());
    EXPECT_EQ(names, (std::vector<std::string>{dir_ + "/p0.txt", dir_ + "/p1.txt"}));
  }
}

TEST_F(RunFiles, RefusesARunWithAFileMissing) {
  std::vector<std::string> names;
  // Points count from 0, so a run of 3 needs p2.txt, the one file SetUp does not create.
  const Status status = run_trajectory_files(3, &names, dir_);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "open " + dir_ +
                                  "/p2.txt: No such file or directory: a run of 3 points writes "
                                  "p0.txt to p2.txt");
  EXPECT_EQ(status.kind(), status_kind::kIo);
  EXPECT_EQ(status.errno_value(), ENOENT);
  // A "folder" that is a file: its files are refused for that reason.
  const Status in_a_file = run_trajectory_files(1, &names, dir_ + "/p0.txt");
  EXPECT_EQ(in_a_file.message(), "open " + dir_ +
                                     "/p0.txt/p0.txt: Not a directory: a run of 1 point writes "
                                     "p0.txt");
  EXPECT_EQ(in_a_file.errno_value(), ENOTDIR);
}

TEST(TrajectoryPath, NamesTheWorkingDirectorysFilesBare) {
  EXPECT_EQ(trajectory_path(".", "p1.txt"), "p1.txt");
  EXPECT_EQ(trajectory_path("", "p1.txt"), "p1.txt");
  EXPECT_EQ(trajectory_path("run", "p1.txt"), "run/p1.txt");
  EXPECT_EQ(trajectory_path("run/", "p1.txt"), "run/p1.txt");
  EXPECT_EQ(trajectory_path("/", "p1.txt"), "/p1.txt");
  // Only "." and "" are dropped; "./" is kept as a prefix.
  EXPECT_EQ(trajectory_path("./", "p1.txt"), "./p1.txt");
}

TEST(RunFilesHere, AreNamedBare) {
  std::vector<std::string> names;
  const Status status = run_trajectory_files(1, &names);
  // Whether or not p0.txt is here, its name has no folder before it.
  if (status.is_ok()) {
    EXPECT_EQ(names, std::vector<std::string>{"p0.txt"});
  } else {
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(status.message().rfind("open p0.txt: ", 0), 0u) << status.message();
  }
}

}  // namespace
