// random_move_mpi under mpirun on this machine, with 1, 2 and 4 ranks, and on
// two nodes joined by TCP (scripts/two_nodes.sh): seen from outside the job
// it behaves as random_move does (the same messages, errors and statuses,
// every file written), only the random trajectories differ. mpirun is given
// -q so that its own notes stay off standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/mpi_run.h"
#include "e2e/program_folder.h"
#include "e2e/run_program.h"
#include "e2e/trajectory_check.h"
#include "e2e/two_nodes.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char kStarts[] = "0 0\n3 4\n2 1\n1 1\n0 4\n2 2\n3 0\n0 2\n1 4\n";
const position kStartPositions[] = {{0, 0}, {3, 4}, {2, 1}, {1, 1}, {0, 4},
                                    {2, 2}, {3, 0}, {0, 2}, {1, 4}};

const char kSixMessages[] =
    "\nStart reading matrix...\n\nComplete! There are 42 entries in matrix\n"
    "\nStart reading original coordinates...\n\nComplete!\n"
    "Starting random move...\nRun complete!\n";

// "p<ids>.txt", built by appending (GCC 12 warns falsely on "p" + string).
std::string point_file(int ids) {
  std::string name = "p";
  name += std::to_string(ids);
  name += ".txt";
  return name;
}

std::vector<std::string> walk_args(int points, int moves, int shift_size) {
  return {"-matrix",
          "m.txt",
          "-original_coordinate",
          "c.txt",
          "-num_of_point",
          std::to_string(points),
          "-num_of_move",
          std::to_string(moves),
          "-shift_size",
          std::to_string(shift_size)};
}

// The MPI programs' usage: the one-process program's with the MPI job's
// option, which sorts first, after the heading.
std::string with_job_usage(const std::string& text) {
  static const std::regex heading("(Usage of [^\n]*:\n)");
  return std::regex_replace(text, heading,
                            "$1  -exit_keeper int\n    \t1: a keeper process frees each rank's "
                            "memory after the rank ends, so that mpirun returns sooner (0: the "
                            "rank frees it as it ends).\n");
}

class Mpi : public ProgramFolder {
 protected:
  void SetUp() override {
    SKIP_UNLESS_EMPTY_OR_FAIL_IN_CI(mpirun_missing());
    // Open MPI keeps memory to the end of the process, which a leak check
    // of a sanitizer build would count.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ProgramFolder::SetUp();
    write("m.txt", kSmallLandscape);
    write("c.txt", kStarts);
    landscape_ = parse_landscape(kSmallLandscape);
  }

  // mpirun -n RANKS random_move_mpi ARGS in the test's directory. A job
  // that hangs is ended by `timeout` and shows as status 124.
  // With ranks_per_node, the machine's ranks are laid out as nodes of that
  // many ranks each, every node with a grid of its own.
  program_result run_mpi(int ranks, const std::vector<std::string>& args,
                         const std::string& stdin_path = "", int ranks_per_node = 0) {
    return run_mpi_job({dir_, RANDOM_MOVE_MPI_BINARY, ranks, ranks_per_node, stdin_path}, args);
  }

  // random_move with the same arguments, its usage headed by the same name
  // and holding the MPI job's option too, as the job's must be.
  program_result run_single(const std::vector<std::string>& args) {
    program_run r;
    r.binary = RANDOM_MOVE_BINARY;
    r.argv0 = RANDOM_MOVE_MPI_BINARY;
    r.working_directory = dir_;
    r.args = args;
    program_result result = run_program(r);
    result.err = with_job_usage(result.err);
    return result;
  }

  // A complete run of `points` points of `moves` moves each: the six
  // messages, nothing on standard error, every file whole, no file more.
  void expect_complete_run(const program_result& result, int points, std::size_t moves) {
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, kSixMessages);
    EXPECT_EQ(result.err, "");
    for (int ids = 0; ids < points; ++ids) {
      EXPECT_EQ(check_point(ids).size(), moves) << "point " << ids;
    }
    EXPECT_FALSE(access((dir_ + "/p" + std::to_string(points) + ".txt").c_str(), F_OK) == 0);
  }

  std::vector<position> check_point(int ids) {
    return check_trajectory(landscape_, dir_ + "/" + point_file(ids), kStartPositions[ids],
                            point_file(ids));
  }

  void check_law_of_draw(int ranks_per_node);

  landscape_text landscape_;
};

// 1, 2 and 4 ranks on this machine, and 4 laid out as nodes of 1 and of 3
// ranks (rank 0's node shares its grid, the others each build their own).
TEST_F(Mpi, EveryRankCountWritesEveryPointsFile) {
  const int layouts[][2] = {{1, 0}, {2, 0}, {4, 0}, {4, 1}, {4, 3}};
  for (const auto& [ranks, ranks_per_node] : layouts) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks, " + std::to_string(ranks_per_node) + " a node");
    // 9 points: not a multiple of the ranks, and more than one each.
    expect_complete_run(run_mpi(ranks, walk_args(9, 1500, 1000), "", ranks_per_node), 9, 1500);
  }
}

// A pipe cannot be read twice: the grid's size comes with the input alone.
TEST_F(Mpi, TheMatrixMayComeFromStandardInput) {
  std::vector<std::string> args = walk_args(5, 300, 100);
  args[1] = "/dev/stdin";
  program_result result = run_mpi(2, args, dir_ + "/m.txt");
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, kSixMessages);
  for (int ids = 0; ids < 5; ++ids) EXPECT_EQ(check_point(ids).size(), 300u) << "point " << ids;
}

// Over many moves on 4 ranks each direction is taken as often as the cells'
// probabilities say, within 5 standard deviations; with 10^6 slots the
// table's rounding is far below that. Points of different ranks that start
// on the same cell must not draw the same walk.
// Ranks that share a node walk on its one grid, which only its first rank
// filled: laid out as one node of 4 (the machine as it is) and as 2 nodes of
// 2, the fitness then also crossing between nodes.
TEST_F(Mpi, DirectionsFollowTheProbabilitiesOnEveryRank) {
  for (int ranks_per_node : {0, 2}) {
    SCOPED_TRACE(std::to_string(ranks_per_node) + " ranks a node");
    check_law_of_draw(ranks_per_node);
  }
}

void Mpi::check_law_of_draw(int ranks_per_node) {
  write_text_file(dir_ + "/c.txt", "2 2\n2 2\n2 2\n2 2\n2 2\n2 2\n2 2\n2 2\n");
  const int points = 8, moves = 10000;
  program_result result = run_mpi(4, walk_args(points, moves, 1000000), "", ranks_per_node);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const int w = landscape_.width;
  const int offsets[9][2] = {{-1, 0}, {1, 0},   {0, -1}, {0, 1}, {0, 0},
                             {-1, 1}, {-1, -1}, {1, 1},  {1, -1}};
  double taken[9] = {}, expected[9] = {}, variance[9] = {};
  std::vector<std::vector<position>> walks;
  for (int ids = 0; ids < points; ++ids) {
    walks.push_back(
        check_trajectory(landscape_, dir_ + "/" + point_file(ids), {2, 2}, point_file(ids)));
    ASSERT_EQ(walks.back().size(), static_cast<std::size_t>(moves)) << point_file(ids);
    position at{2, 2};
    for (const position& next : walks.back()) {
      double f[9], sum = 0;
      for (int d = 0; d < 9; ++d) {
        f[d] = landscape_.fitness[(at.x + 1 + offsets[d][0]) * w + at.y + 1 + offsets[d][1]];
        sum += f[d];
      }
      for (int d = 0; d < 9; ++d) {
        expected[d] += f[d] / sum;
        variance[d] += f[d] / sum * (1 - f[d] / sum);
        if (next.x - at.x == offsets[d][0] && next.y - at.y == offsets[d][1]) taken[d] += 1;
      }
      at = next;
    }
  }
  for (int d = 0; d < 9; ++d) {
    EXPECT_NEAR(taken[d], expected[d], 5 * std::sqrt(variance[d]) + 1) << "direction " << d + 1;
  }
  for (int ids = 1; ids < points; ++ids) {
    EXPECT_FALSE(walks[ids] == walks[0]) << "p" << ids << " repeats p0";
  }
}

// A grid of more cells than one piece of the fitness values' broadcast
// between nodes (2^20), laid out as two nodes of one rank: rank 1 walks its
// points in the last piece on values that came packed, in pieces, from rank
// 0. Stripes of zero cells run across it, so that a value out of place
// shows as a step onto a zero cell.
TEST_F(Mpi, FitnessValuesCrossBetweenNodesInPiecesIntact) {
  const int rows = 1200, columns = 1000;
  std::string text;
  for (int x = -1; x <= rows; ++x) {
    for (int y = -1; y <= columns; ++y) {
      const bool frame = x < 0 || y < 0 || x == rows || y == columns;
      const int f = frame || (x + 2 * y) % 4 == 0 ? 0 : 1 + (x * y) % 7;
      text += std::to_string(f);
      text += y == columns ? '\n' : ' ';
    }
  }
  write_text_file(dir_ + "/m.txt", text);
  landscape_ = parse_landscape(text);
  // Every start on a cell of fitness 1 + ..., past the first 2^20 cells.
  const position starts[] = {{1101, 1}, {1150, 2}, {1190, 2}, {1130, 2}};
  std::string lines;
  for (const position& p : starts) {
    lines += std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
  }
  write_text_file(dir_ + "/c.txt", lines);
  program_result result = run_mpi(2, walk_args(4, 2000, 1000), "", 1);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // A point on a cell whose values never came would stay there for good.
  for (int ids = 0; ids < 4; ++ids) {
    const trajectory_lines walk = read_checked_trajectory(landscape_, dir_ + "/" + point_file(ids),
                                                          starts[ids], point_file(ids));
    EXPECT_EQ(walk.lines(), 2000) << point_file(ids);
    EXPECT_TRUE(walk.moved) << point_file(ids);
    EXPECT_FALSE(walk.cut) << point_file(ids);
  }
}

// The date and time of a fatal stop differ from run to run.
std::string without_time(const std::string& text) {
  static const std::regex stamp(kFatalPrefix);
  return std::regex_replace(text, stamp, "TIME ");
}

// Option errors, help and fatal stops, of rank 0's reading and of every
// rank's probabilities, are printed once, with random_move's words and status.
TEST_F(Mpi, StopsBeforeTheWalkAreReportedOnceAsByRandomMove) {
  write_text_file(dir_ + "/frameless.txt", "0 0 0\n0 1 1\n0 0 0\n");
  write_text_file(dir_ + "/ragged.txt", "0 0 0 0 0 0\n0 1 0\n0 0 0\n");
  const std::vector<std::vector<std::string>> cases = {
      {"-h"},
      {"-foo", "1"},
      {"-num_of_point=abc"},
      {"-num_of_move", "1", "-shift_size", "0"},
      {"-matrix", "missing.txt"},
      {"-matrix", "m.txt", "-original_coordinate", "missing.txt"},
      {"-matrix", "m.txt", "-original_coordinate", "c.txt", "-num_of_point", "10"},
      {"-matrix", "m.txt", "-original_coordinate", "c.txt", "-num_of_point", "1", "-num_of_move",
       "1", "-shift_size", "1", "-original_coordinate", "m.txt"},
      {"-matrix", "frameless.txt", "-original_coordinate", "c.txt"},
      {"-matrix", "ragged.txt", "-original_coordinate", "c.txt"},
      {"-matrix", "m.txt", "-original_coordinate", "c.txt", "-num_of_point", "0"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string name;
    for (const std::string& arg : args) name += arg + " ";
    SCOPED_TRACE(name);
    const program_result single = run_single(args);
    // One node of 4 ranks, and nodes of 2 whose leaders wait for rank 0.
    for (int ranks_per_node : {0, 2}) {
      const program_result job = run_mpi(4, args, "", ranks_per_node);
      EXPECT_EQ(job.exit_status, single.exit_status) << ranks_per_node << " ranks a node";
      EXPECT_EQ(job.out, single.out) << ranks_per_node << " ranks a node";
      EXPECT_EQ(without_time(job.err), without_time(single.err))
          << ranks_per_node << " ranks a node";
    }
  }
}

// One rank cannot create its point's file: it reports once, and the whole
// job ends with status 2 while the other ranks are still walking.
TEST_F(Mpi, AnAbortOnOneRankEndsTheJob) {
  ASSERT_EQ(mkdir((dir_ + "/p1.txt").c_str(), 0755), 0);
  program_result result = run_mpi(4, walk_args(8, 100000000, 10));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "panic: open p1.txt: Is a directory\n");
  EXPECT_THAT(result.out, Not(HasSubstr("Run complete!")));
  for (int ids : {0, 2, 3}) {
    const std::string trajectory = read_text_file(dir_ + "/" + point_file(ids));
    if (!trajectory.empty()) {
      EXPECT_EQ(trajectory.back(), '\n') << "p" << ids;
    }
  }
}

// The processes of a running job below `ancestor` (the test's own child):
// rank number -> pid of each rank, the child of its watcher, which is the
// process mpirun started (mpi/rank_watch.h), or the process mpirun started
// itself where there is no watcher.
struct proc_entry {
  pid_t parent = 0;
  std::string name;
};

proc_entry proc_entry_of(pid_t pid) {
  const std::string stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
  proc_entry entry;
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return entry;
  entry.name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 2));
  std::string state;
  rest >> state >> entry.parent;
  return entry;
}

std::map<int, pid_t> ranks_below(pid_t ancestor) {
  std::map<int, pid_t> ranks;
  for (const auto& item : std::filesystem::directory_iterator("/proc")) {
    const std::string name = item.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const proc_entry self = proc_entry_of(pid);
    if (self.name != "random_move_mpi") continue;
    // The rank is mpirun's child, or its watcher's, which is mpirun's.
    proc_entry launcher = proc_entry_of(self.parent);
    const bool watched = launcher.name == "random_move_mpi";
    if (watched) launcher = proc_entry_of(launcher.parent);
    if (launcher.name != "mpirun" || launcher.parent != ancestor) continue;
    const std::string environment = read_text_file("/proc/" + name + "/environ");
    const std::string key = "OMPI_COMM_WORLD_RANK=";
    const std::size_t at = environment.find(key);
    if (at == std::string::npos || (at > 0 && environment[at - 1] != '\0')) continue;
    const int rank = std::stoi(environment.substr(at + key.size()));
    if (watched || ranks.count(rank) == 0) ranks[rank] = pid;
  }
  return ranks;
}

// Under mpirun -q, a rank ended by a signal that the job did not send says
// so in one line, which rank and which signal, and the job's status is the
// signal's, as a shell reports a process it ended; the job stopping its
// ranks (mpirun itself signalled) adds no line.
TEST_F(Mpi, ARankEndedByASignalIsSaidInOneLine) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  struct signal_case {
    int signal_number;
    bool to_mpirun;
    int status;
    std::string line;  // {PID}: the rank's
  };
  const signal_case cases[] = {
      {SIGKILL, false, 128 + SIGKILL,
       "random_move_mpi: rank 1 (pid {PID} on " + std::string(host) +
           ") was killed by signal 9 (Killed)\n"},
      {SIGTERM, false, 128 + SIGTERM,
       "random_move_mpi: rank 1 (pid {PID} on " + std::string(host) +
           ") was killed by signal 15 (Terminated)\n"},
      // Open MPI's mpirun ends a job it is told to stop with status 1.
      {SIGTERM, true, 1, ""},
  };
  for (const signal_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal_number) + (c.to_mpirun ? " to mpirun" : " to rank 1"));
    for (int ids = 0; ids < 3; ++ids) std::remove((dir_ + "/" + point_file(ids)).c_str());
    // Ended only by the signal.
    const running_program running = start_program(
        mpi_job_run({dir_, RANDOM_MOVE_MPI_BINARY, 3, 0, ""}, walk_args(3, 1 << 30, 100)));
    // Rank 1 walks point 1: once its file has a line, the job is walking.
    std::map<int, pid_t> ranks;
    for (int tries = 0; tries < 6000; ++tries) {
      struct stat file {};
      ranks = ranks_below(running.pid);
      if (ranks.size() == 3 && stat((dir_ + "/p1.txt").c_str(), &file) == 0 && file.st_size > 0) {
        break;
      }
      usleep(10000);
    }
    ASSERT_EQ(ranks.size(), 3u);
    if (c.to_mpirun) {
      const pid_t mpirun = proc_entry_of(proc_entry_of(ranks[0]).parent).parent;
      ASSERT_EQ(kill(mpirun, c.signal_number), 0);
    } else {
      ASSERT_EQ(kill(ranks[1], c.signal_number), 0);
    }
    program_result result = finish_program(running);
    result.err = without_runtime_notes(result.err);
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    std::string line = c.line;
    const std::size_t at = line.find("{PID}");
    if (at != std::string::npos) line.replace(at, 5, std::to_string(ranks[1]));
    EXPECT_EQ(result.err, line);
    EXPECT_TRUE(ranks_below(running.pid).empty());
  }
}

// Each rank's keeper (mpi/exit_keeper.h) only with -exit_keeper 1, in both
// MPI programs: this process adopts the processes left behind by a rank as
// it ends (a child subreaper) and counts them as they end in turn, so that
// a keeper is seen however briefly it outlives its rank, and one that never
// ended would hang the test. Other values are an option error, reported once.
TEST_F(Mpi, EachRankHasAKeeperOnlyWithExitKeeper1) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's runtime keeps state of its own per thread: no keeper.
  const bool keepers_built = false;
#else
  const bool keepers_built = true;
#endif
  const std::vector<std::string> density_args = {
      "-matrix",      "m.txt", "-original_coordinate", "c.txt", "-num_of_point", "5",
      "-num_of_move", "300",   "-shift_size",          "100",   "-out",          "v.txt",
      "-seed",        "1"};
  struct program_case {
    const char* binary;
    std::vector<std::string> args;
  };
  const program_case programs[] = {{RANDOM_MOVE_MPI_BINARY, walk_args(5, 300, 100)},
                                   {RANDOM_MOVE_DENSITY_MPI_BINARY, density_args}};
  struct keeper_case {
    std::vector<std::string> option;
    bool keepers;
  };
  const keeper_case cases[] = {{{}, false},
                               {{"-exit_keeper", "0"}, false},
                               {{"-exit_keeper", "1"}, true},
                               {{"--exit_keeper=0x1"}, true}};
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const program_case& program : programs) {
    for (const keeper_case& c : cases) {
      for (const int ranks : {1, 3}) {
        std::vector<std::string> args = program.args;
        args.insert(args.end(), c.option.begin(), c.option.end());
        SCOPED_TRACE(std::string(program.binary) + ", " + std::to_string(ranks) + " ranks, " +
                     (c.option.empty() ? "no -exit_keeper" : c.option.back()));
        const program_result result = run_mpi_job({dir_, program.binary, ranks, 0, ""}, args);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        int ended = 0;
        int status = -1;
        while (waitpid(-1, &status, __WALL) > 0) {
          ++ended;
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_EQ(ended, c.keepers && keepers_built ? ranks : 0);
      }
    }
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);

  for (const char* value : {"2", "-1"}) {
    std::vector<std::string> args = walk_args(5, 300, 100);
    args.insert(args.end(), {"-exit_keeper", value});
    const program_result result = run_mpi(3, args);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.find("invalid value \"" + std::string(value) +
                              "\" for flag -exit_keeper: must be 0 (off) or 1 (on)\nUsage of "),
              0u)
        << result.err;
    EXPECT_EQ(result.err.find("Usage of ", 1), result.err.rfind("Usage of ")) << result.err;
  }
}

// A rank whose /proc does not show its node's first rank (each rank in a
// PID namespace of its own, as one container per rank would put it) stops
// the job with the reason rather than map some file of its own in place of
// the grid: rank 1's free descriptors from 3 to 299 are all one file of its
// own, so that the leader's descriptor number, under the same PID 2 (each
// rank is its watcher's child, mpi/rank_watch.h), names one of them. The ranks talk over TCP, Open
// MPI's shared memory needing one PID namespace too. Needs root and unshare, as the two nodes do.
TEST_F(Mpi, ARankWhoseProcHidesItsLeaderStopsTheJobWithTheReason) {
  SKIP_UNLESS_EMPTY_OR_FAIL_IN_CI(two_nodes_missing());
  write("own.txt", "");
  write("rank.sh",
        "#!/bin/bash\n"
        "export OMPI_MCA_btl=self,tcp\n"
        "if [[ $OMPI_COMM_WORLD_RANK == 1 ]]; then\n"
        "  for ((n = 3; n < 300; n++)); do\n"
        "    [[ -e /proc/$$/fd/$n ]] || eval \"exec $n<>own.txt\"\n"
        "  done\n"
        "fi\n"
        "exec unshare --pid --fork --mount-proc \"$@\"\n");
  ASSERT_EQ(chmod((dir_ + "/rank.sh").c_str(), 0755), 0);
  std::vector<std::string> args = walk_args(4, 10, 100);
  args.insert(args.begin(), RANDOM_MOVE_MPI_BINARY);
  const program_result result = run_mpi_job({dir_, dir_ + "/rank.sh", 2, 0, ""}, args);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_THAT(result.err,
              ::testing::MatchesRegex("panic: rank 1: no shared memory for a grid of 42 cells: "
                                      "/proc/2/fd/[0-9]+ is not the node's grid \\(PID 2 in this "
                                      "rank's /proc is not the node's first rank\\)\n"));
  EXPECT_EQ(read_text_file(dir_ + "/own.txt"), "");
}

// Two nodes of this machine, each a network namespace with a host name of
// its own, joined by a veth pair: one rank on each, the input crossing over
// TCP. Needs root, ip and unshare; CI must run these.
class TwoNodes : public Mpi {
 protected:
  void SetUp() override {
    Mpi::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SKIP_UNLESS_EMPTY_OR_FAIL_IN_CI(two_nodes_missing());
  }

  program_result run_two_nodes(const std::vector<std::string>& args) {
    return run_on_two_nodes(dir_, RANDOM_MOVE_MPI_BINARY, args);
  }
};

// Rank 1, on the far node, walks the odd points on a grid of its own that
// only the fitness values crossing the link filled.
TEST_F(TwoNodes, OutputsAndMessagesAreThoseOfOneNode) {
  expect_complete_run(run_two_nodes(walk_args(9, 1500, 1000)), 9, 1500);
}

// A fatal stop on rank 0 before the far node has its input (a file that
// cannot be opened; a matrix fault found after the far node has made its
// grid), one on both leaders at once (a missing frame, in the
// probabilities), and an option error: each is printed once, as by
// random_move, and ends the whole job with its status.
TEST_F(TwoNodes, StopsOnRankZeroEndTheJobAsOnOneNode) {
  write_text_file(dir_ + "/frameless.txt", "0 0 0\n0 1 1\n0 0 0\n");
  write_text_file(dir_ + "/ragged.txt", "0 0 0 0 0 0\n0 1 0\n0 0 0\n");
  const std::vector<std::vector<std::string>> cases = {
      {"-foo", "1"},
      {"-matrix", "missing.txt"},
      {"-matrix", "ragged.txt", "-original_coordinate", "c.txt"},
      {"-matrix", "frameless.txt", "-original_coordinate", "c.txt"},
      {"-matrix", "m.txt", "-original_coordinate", "c.txt", "-num_of_point", "10"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string name;
    for (const std::string& arg : args) name += arg + " ";
    SCOPED_TRACE(name);
    const program_result single = run_single(args);
    const program_result job = run_two_nodes(args);
    EXPECT_EQ(job.exit_status, single.exit_status);
    EXPECT_EQ(job.out, single.out);
    EXPECT_EQ(without_time(job.err), without_time(single.err));
  }
}

// The far node cannot create its point's file: its report comes once, over
// the job's output, and the whole job ends with status 2 while rank 0 is
// still walking.
TEST_F(TwoNodes, AnAbortOnTheFarNodeEndsTheJob) {
  ASSERT_EQ(mkdir((dir_ + "/p1.txt").c_str(), 0755), 0);
  program_result result = run_two_nodes(walk_args(4, 100000000, 10));
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.err, "panic: open p1.txt: Is a directory\n");
  EXPECT_THAT(result.out, Not(HasSubstr("Run complete!")));
}

}  // namespace
