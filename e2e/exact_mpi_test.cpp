// random_move_density_mpi -exact, whose ranks each hold a band of the
// landscape's rows: the files of every number of ranks, of nodes laid out
// on this machine and of two nodes joined by TCP are one process's bytes,
// on a landscape of several rounds of halo exchange with bands thinner than
// the halo, and with more ranks than rows; with -mortality and -deaths the
// files and the survivors are one process's too; a fatal stop of rank 0 while the
// others wait for the landscape's shape is said once, with its status.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "e2e/mpi_run.h"
#include "e2e/program_folder.h"
#include "e2e/run_program.h"
#include "e2e/two_nodes.h"

namespace {

// rows x columns, framed by zeros, with zero cells inside; starts spread
// over it, the frame and zero cells among them.
void write_landscape(const std::string& dir, int64_t rows, int64_t columns, int points) {
  std::mt19937_64 random(5);
  std::string matrix;
  for (int64_t y = 0; y < rows; ++y) {
    for (int64_t x = 0; x < columns; ++x) {
      const bool frame = y == 0 || x == 0 || y == rows - 1 || x == columns - 1;
      const uint64_t r = random();
      if (x > 0) matrix.push_back(' ');
      if (frame || r % 9 == 0) {
        matrix.push_back('0');
      } else {
        matrix.append(std::to_string(r % 400 + 1));
        matrix.push_back('.');
        matrix.append(std::to_string(r % 7));
      }
    }
    matrix += "\n";
  }
  write_text_file(dir + "/m.txt", matrix);
  std::string starts;
  for (int k = 0; k < points; ++k) {
    starts += std::to_string(static_cast<int64_t>(random() % rows) - 1) + " " +
              std::to_string(static_cast<int64_t>(random() % columns) - 1) + "\n";
  }
  write_text_file(dir + "/c.txt", starts);
}

class ExactMpi : public ProgramFolder {
 protected:
  void SetUp() override {
    SKIP_UNLESS_EMPTY_OR_FAIL_IN_CI(mpirun_missing());
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ProgramFolder::SetUp();
  }

  // Without -final when final_out is empty.
  std::vector<std::string> args(int points, int moves, const std::string& out,
                                const std::string& final_out) const {
    std::vector<std::string> all = {"-matrix",
                                    "m.txt",
                                    "-original_coordinate",
                                    "c.txt",
                                    "-num_of_point",
                                    std::to_string(points),
                                    "-num_of_move",
                                    std::to_string(moves),
                                    "-shift_size",
                                    "1000",
                                    "-exact",
                                    "-out",
                                    out};
    if (!final_out.empty()) all.insert(all.end(), {"-final", final_out});
    return all;
  }

  // One process's files, then the same study's on each job.
  void expect_one_processs_bytes(int points, int moves, const std::string& out,
                                 const std::string& final_out) {
    program_run single;
    single.binary = RANDOM_MOVE_DENSITY_BINARY;
    single.working_directory = dir_;
    single.args = args(points, moves, "one_" + out, final_out.empty() ? "" : "one_" + final_out);
    const program_result alone = run_program(single);
    ASSERT_EQ(alone.exit_status, 0) << alone.err;
    const int layouts[][2] = {{1, 0}, {2, 0}, {3, 0}, {3, 1}, {4, 2}};
    for (const auto& [ranks, per_node] : layouts) {
      std::vector<std::string> job = args(points, moves, out, final_out);
      job.insert(job.end(), {"-threads", "2"});
      const program_result result =
          run_mpi_job({dir_, RANDOM_MOVE_DENSITY_MPI_BINARY, ranks, per_node, ""}, job);
      ASSERT_EQ(result.exit_status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(read_text_file(dir_ + "/" + out) == read_text_file(dir_ + "/one_" + out))
          << ranks << " ranks, " << per_node << " a node";
      if (final_out.empty()) continue;
      EXPECT_TRUE(read_text_file(dir_ + "/" + final_out) ==
                  read_text_file(dir_ + "/one_" + final_out))
          << ranks << " ranks, " << per_node << " a node";
    }
  }
};

// 3 ranks make bands of 14 rows, thinner than the 16 rows of halo, and
// 70 moves are five rounds.
TEST_F(ExactMpi, BandsOfAnyRanksWriteOneProcesssBytes) {
  write_landscape(dir_, 42, 37, 11);
  expect_one_processs_bytes(11, 70, "v.npy", "f.txt");
  expect_one_processs_bytes(11, 70, "v.txt", "f.npy");
  expect_one_processs_bytes(11, 70, "w.npy", "");
}

// With -mortality the bands propagate with deaths: the visits, the final
// points, the deaths and the survivors' line are one process's on every
// layout (a start on the frame, where it dies in place, among them); and
// -deaths without -mortality is one process's zeros.
TEST_F(ExactMpi, WithDeathsTheBandsWriteOneProcesssBytes) {
  const int64_t rows = 42, columns = 23;
  write_landscape(dir_, rows, columns, 9);
  write("c.txt", "-1 4\n0 0\n20 10\n40 21\n7 3\n33 15\n14 14\n20 10\n2 20\n");
  std::string mortality;
  for (int64_t y = 0; y < rows; ++y) {
    for (int64_t x = 0; x < columns; ++x) {
      if (x > 0) mortality.push_back(' ');
      const int64_t k = y * columns + x;
      mortality += k % 13 == 0 ? "1" : k % 5 == 0 ? "0.05" : k % 3 == 0 ? "0" : "0.001";
    }
    mortality.push_back('\n');
  }
  write("mo.txt", mortality);
  const auto with_deaths = [&](const std::string& tag, bool dying) {
    std::vector<std::string> a = args(9, 70, tag + ".npy", tag + "_f.txt");
    if (dying) a.insert(a.end(), {"-mortality", "mo.txt"});
    a.insert(a.end(), {"-deaths", tag + "_d.npy"});
    return a;
  };
  for (const bool dying : {true, false}) {
    program_run single;
    single.binary = RANDOM_MOVE_DENSITY_BINARY;
    single.working_directory = dir_;
    single.args = with_deaths("one", dying);
    const program_result alone = run_program(single);
    ASSERT_EQ(alone.exit_status, 0) << alone.err;
    const std::string survivors = alone.out.substr(alone.out.rfind("\n", alone.out.size() - 2));
    if (dying) {
      EXPECT_NE(survivors.find("alive after the last move"), std::string::npos);
    }
    const int layouts[][2] = {{2, 0}, {3, 0}, {3, 1}, {4, 2}};
    for (const auto& [ranks, per_node] : layouts) {
      std::vector<std::string> job = with_deaths("many", dying);
      job.insert(job.end(), {"-threads", "2"});
      const program_result result =
          run_mpi_job({dir_, RANDOM_MOVE_DENSITY_MPI_BINARY, ranks, per_node, ""}, job);
      ASSERT_EQ(result.exit_status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      if (dying) {
        EXPECT_EQ(result.out.substr(result.out.rfind("\n", result.out.size() - 2)), survivors)
            << ranks << " ranks";
      }
      for (const char* end : {".npy", "_f.txt", "_d.npy"}) {
        EXPECT_TRUE(read_text_file(dir_ + "/many" + end) == read_text_file(dir_ + "/one" + end))
            << ranks << " ranks, " << per_node << " a node, " << end
            << (dying ? "" : ", no mortality");
      }
    }
  }
}

// Four ranks on three rows: the last has no band.
TEST_F(ExactMpi, MoreRanksThanRows) {
  write_landscape(dir_, 3, 9, 4);
  expect_one_processs_bytes(4, 20, "v.npy", "f.npy");
}

// Rank 0 stops on the starts while the others wait for the shape: once,
// with one process's words and status.
TEST_F(ExactMpi, AStopWhileTheOthersWaitIsSaidOnce) {
  write_landscape(dir_, 12, 12, 3);
  program_run single;
  single.binary = RANDOM_MOVE_DENSITY_BINARY;
  single.working_directory = dir_;
  single.args = args(5, 10, "v.npy", "f.npy");
  const program_result alone = run_program(single);
  ASSERT_EQ(alone.exit_status, 1);
  for (const int per_node : {0, 1, 2}) {
    const program_result result = run_mpi_job(
        {dir_, RANDOM_MOVE_DENSITY_MPI_BINARY, 3, per_node, ""}, args(5, 10, "v.npy", "f.npy"));
    EXPECT_EQ(result.exit_status, 1) << per_node;
    EXPECT_EQ(result.out, alone.out) << per_node;
    const std::string text = "c.txt holds 3 start positions, but -num_of_point asks for 5";
    const std::size_t first = result.err.find(text);
    ASSERT_NE(first, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(text, first + 1), std::string::npos) << result.err;
  }
}

// One rank on each of two nodes joined by TCP: the far band's fitness
// rows (and chances of death), its halos and its answer cross the link.
TEST_F(ExactMpi, TwoNodesWriteOneProcesssBytes) {
  SKIP_UNLESS_EMPTY_OR_FAIL_IN_CI(two_nodes_missing());
  const int64_t rows = 42, columns = 37;
  write_landscape(dir_, rows, columns, 11);
  std::string mortality;
  for (int64_t y = 0; y < rows; ++y) {
    for (int64_t x = 0; x < columns; ++x) {
      if (x > 0) mortality.push_back(' ');
      mortality += (y * columns + x) % 7 == 0 ? "0.02" : "0.001";
    }
    mortality.push_back('\n');
  }
  write("mo.txt", mortality);
  for (const bool dying : {false, true}) {
    const auto study = [&](const std::string& tag) {
      std::vector<std::string> a = args(11, 70, tag + ".npy", tag + "_f.txt");
      if (dying) a.insert(a.end(), {"-mortality", "mo.txt", "-deaths", tag + "_d.npy"});
      return a;
    };
    program_run single;
    single.binary = RANDOM_MOVE_DENSITY_BINARY;
    single.working_directory = dir_;
    single.args = study("one");
    ASSERT_EQ(run_program(single).exit_status, 0);
    std::vector<std::string> job = study("two");
    job.insert(job.end(), {"-threads", "2"});
    const program_result result = run_on_two_nodes(dir_, RANDOM_MOVE_DENSITY_MPI_BINARY, job);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    for (const char* end : {".npy", "_f.txt", "_d.npy"}) {
      if (!dying && std::string(end) == "_d.npy") continue;
      EXPECT_TRUE(read_text_file(dir_ + "/two" + end) == read_text_file(dir_ + "/one" + end))
          << end << (dying ? " with deaths" : "");
    }
  }
}

}  // namespace
