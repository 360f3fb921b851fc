// random_move_density_mpi under mpirun on this machine, and on two nodes
// joined by TCP (scripts/two_nodes.sh): with a seed, every number of ranks
// writes the bytes one process writes; without one, the
// seed it prints repeats the run; a stop is reported once, with
// random_move_density's status; -final and -exact give one process's files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "e2e/mpi_run.h"
#include "e2e/program_folder.h"
#include "e2e/run_program.h"
#include "e2e/trajectory_check.h"
#include "e2e/two_nodes.h"

namespace {

using ::testing::HasSubstr;

class DensityMpi : public ProgramFolder {
 protected:
  void SetUp() override {
    SKIP_UNLESS_EMPTY_OR_FAIL_IN_CI(mpirun_missing());
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ProgramFolder::SetUp();
    write("m.txt", kSmallLandscape);
    write("c.txt", "0 0\n3 4\n2 1\n1 1\n0 4\n2 2\n3 0\n");
  }

  program_result run_mpi(int ranks, const std::vector<std::string>& args, int ranks_per_node = 0) {
    return run_mpi_job({dir_, RANDOM_MOVE_DENSITY_MPI_BINARY, ranks, ranks_per_node, ""}, args);
  }

  program_result run_single(const std::vector<std::string>& args) {
    program_run r;
    r.binary = RANDOM_MOVE_DENSITY_BINARY;
    r.working_directory = dir_;
    r.args = args;
    return run_program(r);
  }
};

std::vector<std::string> walk_args(const std::string& out) {
  return {"-matrix",      "m.txt", "-original_coordinate", "c.txt", "-num_of_point", "7",
          "-num_of_move", "300",   "-shift_size",          "50",    "-out",          out};
}

TEST_F(DensityMpi, EveryRankCountWritesWhatOneProcessWrites) {
  std::vector<std::string> args = walk_args("one.npy");
  args.insert(args.end(), {"-seed", "12345"});
  ASSERT_EQ(run_single(args).exit_status, 0);
  const std::string one = read_text_file(dir_ + "/one.npy");
  const int layouts[][2] = {{1, 0}, {2, 0}, {3, 0}, {4, 1}, {3, 2}};
  for (const auto& [ranks, per_node] : layouts) {
    std::vector<std::string> mpi = walk_args("many.npy");
    mpi.insert(mpi.end(), {"-seed", "12345", "-threads", "2"});
    const program_result result = run_mpi(ranks, mpi, per_node);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The messages and the summary once.
    EXPECT_EQ(std::regex_search(result.out, std::regex("Run complete!\nmany\\.npy: 6 x 7 cells, "
                                                       "7 points x 300 moves, -seed 12345, ")),
              true)
        << result.out;
    EXPECT_EQ(read_text_file(dir_ + "/many.npy"), one) << ranks << " ranks";
  }
}

// The deaths, the links and the survivors are summed over the ranks too.
TEST_F(DensityMpi, EveryRankCountWritesTheFatesOneProcessWrites) {
  write("p.txt",
        "0 0 0 0 0 0 0\n0 1 1 0 2 2 0\n0 1 0 0 0 2 0\n0 0 0 3 0 0 0\n0 4 4 3 0 5 0\n"
        "0 0 0 0 0 0 0\n");
  write("mo.txt",
        "0 0 0 0 0 0 0\n0 0 0.01 0.02 0 0 0\n0 0.1 0 0.05 0.01 0 0\n0 0 0.03 0 0 0.2 0\n"
        "0 0 0 0.5 0 0 0\n0 0 0 0 0 0 0\n");
  const auto fate_args = [](const std::string& tag) {
    std::vector<std::string> args = walk_args(tag + ".npy");
    args.insert(args.end(), {"-seed", "777", "-patches", "p.txt", "-mortality", "mo.txt", "-deaths",
                             tag + "_d.txt", "-connectivity", tag + ".csv"});
    return args;
  };
  const program_result single = run_single(fate_args("one"));
  ASSERT_EQ(single.exit_status, 0) << single.err;
  const std::string alive = single.out.substr(single.out.rfind("-mortality"));
  for (const int ranks : {2, 3}) {
    const program_result result = run_mpi(ranks, fate_args("many"));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(read_text_file(dir_ + "/many.npy"), read_text_file(dir_ + "/one.npy")) << ranks;
    EXPECT_EQ(read_text_file(dir_ + "/many_d.txt"), read_text_file(dir_ + "/one_d.txt")) << ranks;
    EXPECT_EQ(read_text_file(dir_ + "/many.csv"), read_text_file(dir_ + "/one.csv")) << ranks;
    EXPECT_EQ(result.out.substr(result.out.rfind("-mortality")), alive) << ranks;
  }
}

TEST_F(DensityMpi, ThePrintedSeedRepeatsTheRun) {
  const program_result result = run_mpi(3, walk_args("v.txt"));
  ASSERT_EQ(result.exit_status, 0) << result.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(result.out, match, std::regex("-seed (\\d+),"))) << result.out;
  const std::string counts = read_text_file(dir_ + "/v.txt");
  std::vector<std::string> args = walk_args("w.txt");
  args.insert(args.end(), {"-seed", match[1]});
  ASSERT_EQ(run_single(args).exit_status, 0);
  EXPECT_EQ(read_text_file(dir_ + "/w.txt"), counts);
}

TEST_F(DensityMpi, AStopIsReportedOnceWithItsStatus) {
  std::vector<std::string> args = walk_args("v.txt");
  args[5] = "8";  // more points than starts
  const program_result result = run_mpi(3, args);
  EXPECT_EQ(result.exit_status, 1);
  const std::string text = "c.txt holds 7 start positions, but -num_of_point asks for 8";
  const std::size_t first = result.err.find(text);
  ASSERT_NE(first, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(text, first + 1), std::string::npos) << result.err;
}

// A -out that cannot be written stops the job on rank 0 before any rank
// walks: once, with the status of a fatal stop, and before the walk's
// message.
TEST_F(DensityMpi, AnOutputThatCannotBeWrittenStopsTheJobBeforeTheWalk) {
  const program_result result = run_mpi(3, walk_args("no/v.npy"));
  EXPECT_EQ(result.exit_status, 1);
  const std::string text = "create no/v.npy: No such file or directory";
  const std::size_t first = result.err.find(text);
  ASSERT_NE(first, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(text, first + 1), std::string::npos) << result.err;
  EXPECT_THAT(result.out, ::testing::Not(HasSubstr("Starting random move"))) << result.out;
}

// -final sums over the ranks as -out does, and -exact, wherever the job
// computes it, writes one process's bytes.
TEST_F(DensityMpi, FinalAndExactFilesAreOneProcesssBytes) {
  for (const char* mode : {"-seed=12345", "-exact"}) {
    std::vector<std::string> args = walk_args("one.npy");
    args.insert(args.end(), {mode, "-final", "one_final.txt"});
    ASSERT_EQ(run_single(args).exit_status, 0) << mode;
    for (const int ranks : {1, 2, 3}) {
      std::vector<std::string> mpi = walk_args("many.npy");
      mpi.insert(mpi.end(), {mode, "-final", "many_final.txt", "-threads", "2"});
      const program_result result = run_mpi(ranks, mpi);
      ASSERT_EQ(result.exit_status, 0) << result.err;
      EXPECT_EQ(read_text_file(dir_ + "/many.npy"), read_text_file(dir_ + "/one.npy"))
          << mode << ", " << ranks << " ranks";
      EXPECT_EQ(read_text_file(dir_ + "/many_final.txt"), read_text_file(dir_ + "/one_final.txt"))
          << mode << ", " << ranks << " ranks";
    }
  }
}

// One rank on each of two nodes: the far rank counts its points on values
// that crossed the link, and the sum of both ranks' visits is the file one
// process writes; a stop on rank 0 ends the far rank too, with its status.
TEST_F(DensityMpi, TwoNodesWriteWhatOneProcessWrites) {
  SKIP_UNLESS_EMPTY_OR_FAIL_IN_CI(two_nodes_missing());
  std::vector<std::string> args = walk_args("one.npy");
  args.insert(args.end(), {"-seed", "12345"});
  ASSERT_EQ(run_single(args).exit_status, 0);
  std::vector<std::string> job = walk_args("two.npy");
  job.insert(job.end(), {"-seed", "12345", "-threads", "2"});
  const program_result result = run_on_two_nodes(dir_, RANDOM_MOVE_DENSITY_MPI_BINARY, job);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_text_file(dir_ + "/two.npy"), read_text_file(dir_ + "/one.npy"));

  std::vector<std::string> stop = walk_args("v.txt");
  stop[5] = "8";  // more points than starts
  const program_result single = run_single(stop);
  const program_result stopped = run_on_two_nodes(dir_, RANDOM_MOVE_DENSITY_MPI_BINARY, stop);
  EXPECT_EQ(stopped.exit_status, single.exit_status);
  EXPECT_EQ(stopped.out, single.out);
}

}  // namespace
