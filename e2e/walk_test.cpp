// Whole runs through the built binary: every trajectory file is checked
// line by line against the landscape, and a failure of a moving point is
// the abort.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/program_folder.h"
#include "e2e/run_program.h"
#include "e2e/trajectory_check.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class Walk : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    write("m.txt", kSmallLandscape);
    landscape_ = parse_landscape(kSmallLandscape);
  }

  program_result run(const std::string& coordinates, const std::vector<std::string>& extra,
                     const std::string& shell_prefix = "") {
    write("c.txt", coordinates);
    program_run r = random_move_run(extra);
    r.shell_prefix = shell_prefix;
    return run_program(r);
  }

  // Checks every line of p<ids>.txt; returns the number of lines.
  int check_trajectory(int ids, int x, int y) {
    const std::string name = "p" + std::to_string(ids) + ".txt";
    return static_cast<int>(::check_trajectory(landscape_, dir_ + "/" + name, {x, y}, name).size());
  }

  landscape_text landscape_;
};

const char kSixMessages[] =
    "\nStart reading matrix...\n\nComplete! There are 42 entries in matrix\n"
    "\nStart reading original coordinates...\n\nComplete!\n"
    "Starting random move...\nRun complete!\n";

TEST_F(Walk, EveryPointWritesOneAllowedStepPerMove) {
  program_result result = run("0 0\n3 4\n2 1\n1 1\n0 4\n", {"-num_of_point", "5", "-num_of_move",
                                                            "2000", "-shift_size", "1000"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, kSixMessages);
  EXPECT_EQ(result.err, "");
  const int starts[][2] = {{0, 0}, {3, 4}, {2, 1}, {1, 1}, {0, 4}};
  for (int ids = 0; ids < 5; ++ids) {
    EXPECT_EQ(check_trajectory(ids, starts[ids][0], starts[ids][1]), 2000) << "point " << ids;
  }
}

TEST_F(Walk, APointOnAZeroCellNeverMoves) {
  // (1, 1) has fitness 0; (-1, -1) is the frame's corner.
  program_result result =
      run("1 1\n-1 -1\n", {"-num_of_point", "2", "-num_of_move", "4", "-shift_size", "7"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(read_text_file(dir_ + "/p0.txt"), "1,1\n1,1\n1,1\n1,1\n");
  EXPECT_EQ(read_text_file(dir_ + "/p1.txt"), "-1,-1\n-1,-1\n-1,-1\n-1,-1\n");
}

TEST_F(Walk, ShiftSizeOneFixesEveryMove) {
  // One slot: it holds the first direction whose count is positive. From
  // (0, 0) only right (9 of 10) reaches a count of 1; on (0, 1) only stay
  // does (9 of 10 again), so the point steps right once and stays there.
  write_text_file(dir_ + "/m.txt", "0 0 0 0\n0 1 9 0\n0 0 0 0\n");
  program_result result =
      run("0 0\n", {"-num_of_point", "1", "-num_of_move", "3", "-shift_size", "1"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(read_text_file(dir_ + "/p0.txt"), "0,1\n0,1\n0,1\n");
}

TEST_F(Walk, ARerunOverwritesTrajectories) {
  write_text_file(dir_ + "/p0.txt", "stale\nstale\nstale\nstale\nstale\nstale\n");
  write_text_file(dir_ + "/p5.txt", "older run\n");
  program_result result =
      run("0 0\n", {"-num_of_point", "1", "-num_of_move", "2", "-shift_size", "10"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(check_trajectory(0, 0, 0), 2);
  EXPECT_EQ(read_text_file(dir_ + "/p5.txt"), "older run\n");
}

TEST_F(Walk, HugeShiftSizeNeedsNoTable) {
  program_result result = run("0 0\n", {"-num_of_point", "1", "-num_of_move", "100", "-shift_size",
                                        "0x7fff_ffff_ffff_ffff"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(check_trajectory(0, 0, 0), 100);
}

TEST_F(Walk, AFileThatCannotBeCreatedAbortsTheRun) {
  ASSERT_EQ(mkdir((dir_ + "/p1.txt").c_str(), 0755), 0);
  program_result result =
      run("0 0\n0 1\n0 2\n", {"-num_of_point", "3", "-num_of_move", "5", "-shift_size", "10"});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_THAT(result.err, MatchesRegex("panic: open p1.txt: Is a directory\n(.|\n)*"));
  EXPECT_THAT(result.out, ::testing::Not(HasSubstr("Run complete!")));
}

TEST_F(Walk, AFullDiskAbortsAndKeepsTheLinesWritten) {
  // A file size limit of 2 blocks (1 KiB): the writes past it fail.
  program_result result =
      run("0 0\n", {"-num_of_point", "1", "-num_of_move", "100000", "-shift_size", "10"},
          "ulimit -f 2;");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_THAT(result.err, MatchesRegex("panic: write p0.txt: File too large\n(.|\n)*"));
  EXPECT_THAT(result.out, ::testing::Not(HasSubstr("Run complete!")));
  std::string trajectory = read_text_file(dir_ + "/p0.txt");
  ASSERT_FALSE(trajectory.empty());
  EXPECT_EQ(trajectory.back(), '\n');  // every line written is whole
  EXPECT_GT(check_trajectory(0, 0, 0), 100);
}

}  // namespace
