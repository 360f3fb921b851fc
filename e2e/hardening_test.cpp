// Bad and extreme input through the built binary. Every run must end by
// itself (a timeout turns a hang into a failure), without a signal, with the
// documented exit status and a message of the expected shape, and every
// trajectory file it leaves must hold whole lines of allowed steps: a stay,
// or a king step onto a cell of finite, non-zero fitness. Under the
// sanitizer build of the suite the same runs show that nothing is read
// outside the grid.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/program_folder.h"
#include "e2e/run_program.h"
#include "e2e/trajectory_check.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

const char kTimedOut[] = "timed out: the run hung";

// A 4 x 5 interior of positive cells inside its zero frame.
const char kPlain[] =
    "0 0 0 0 0 0 0\n"
    "0 1 2 3 0.5 1 0\n"
    "0 2 1 1 1 2 0\n"
    "0 1 1 1 2 1 0\n"
    "0 4 1 2 1 3 0\n"
    "0 0 0 0 0 0 0\n";

using start = position;

// Reads p<ids>.txt in `dir` and checks every line against the landscape.
trajectory_lines check_point_file(const landscape_text& land, const std::string& dir, int64_t ids,
                                  start from) {
  const std::string name = "p" + std::to_string(ids) + ".txt";
  return read_checked_trajectory(land, dir + "/" + name, from, name);
}

std::string six_messages(int64_t entries) {
  return "\nStart reading matrix...\n\nComplete! There are " + std::to_string(entries) +
         " entries in matrix\n\nStart reading original coordinates...\n\nComplete!\n"
         "Starting random move...\nRun complete!\n";
}

// Shell text that writes `file` into the FIFO `fifo` in the background, and
// gives up after a while if nothing ever opens the FIFO to read.
std::string feed(const std::string& fifo, const std::string& file) {
  return "timeout 60 sh -c 'cat " + file + " > " + fifo + "' &";
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

class Hardening : public ProgramFolder {
 protected:
  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
    ProgramFolder::TearDown();
  }

  // Runs the binary in dir_ with m.txt and c.txt as its inputs unless
  // `args` names others. `prefix` is shell text run first, ending in ';' or
  // '&'; a timeout guards every run; `limits` (without single quotes) runs
  // between the timeout and the binary, for limits that timeout itself
  // would not start under.
  program_result run(std::vector<std::string> args, const std::string& prefix = "",
                     const std::string& working_directory = "", const std::string& limits = "") {
    program_run r = random_move_run(args);
    if (!working_directory.empty()) r.working_directory = working_directory;
    r.shell_prefix = prefix + " exec timeout -k 5 60 " +
                     (limits.empty() ? "" : "sh -c '" + limits + " exec \"$0\" \"$@\"' ") +
                     "\"$0\" \"$@\";";
    program_result result = run_program(r);
    EXPECT_EQ(result.signal, 0) << "killed by signal " << result.signal << "\n" << result.err;
    EXPECT_NE(result.exit_status, 124) << kTimedOut;
    return result;
  }

  // Mounts a fresh tmpfs of `options` on dir_/name; false where mounting is
  // not allowed.
  bool mount_tmpfs(const std::string& name, const std::string& options) {
    const std::string path = dir_ + "/" + name;
    if (mkdir(path.c_str(), 0755) != 0) return false;
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounted_ = path;
    return true;
  }

  std::string mounted_;
};

struct stop_case {
  const char* name;
  std::string matrix;
  std::string coordinates;
  std::string message;  // a regular expression, after the timestamp
};

// Each is a fatal stop: status 1, one line naming the fault, no walk.
TEST_F(Hardening, BadBytesAndBoundsAreAClearFatalStop) {
  std::string random_bytes;
  uint32_t state = 12345;
  for (int i = 0; i < 4096; ++i) {
    state = state * 1103515245 + 12345;
    random_bytes.push_back(static_cast<char>(state >> 24));
  }
  const std::string one_by_one_zero = "0\n";
  const stop_case cases[] = {
      {"binary garbage in a line", "0 0 0\n0 \x01\x02\xff\xfe\x80 0\n0 0 0\n", "0 0\n",
       "m.txt line 2 field 2: parsing \"\\\\x01\\\\x02\\\\xff\\\\xfe\\\\x80\": invalid syntax"},
      {"a matrix saved as UTF-16",
       std::string("\xff\xfe"
                   "0\0 \0"
                   "0\0\n\0",
                   10),
       "0 0\n", "m.txt line 1 field 1: parsing \"\\\\xff\\\\xfe0\\\\x00\": invalid syntax"},
      {"random bytes", random_bytes, "0 0\n",
       "m.txt line [0-9]+(: .*| field [0-9]+: parsing \".*\": (invalid syntax|value out of "
       "range))"},
      {"tabs for spaces", "0\t0\t0\n0\t1\t0\n0\t0\t0\n", "0 0\n",
       "m.txt line 1 field 1: parsing \"0\\\\t0\\\\t0\": invalid syntax"},
      {"CR line ends alone", "0 0 0\r0 1 0\r0 0 0\r", "0 0\n",
       "m.txt line 1 field 3: parsing \"0\\\\r0\": invalid syntax"},
      {"a signed NaN", "0 0 0\n0 -nan 0\n0 0 0\n", "0 0\n",
       "m.txt line 2 field 2: parsing \"-nan\": invalid syntax"},
      {"1 x 1 non-zero", "5\n", "-1 -1\n",
       "m.txt line 1 field 1: \"5\" is on the border: the matrix needs a zero frame, .*"},
      // A point would step onto the frame column, stay there, and one step
      // left wrap into the row above.
      {"a non-zero frame column", "0 0 0 0 0\n0 0 0 0 0\n3 1 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n",
       "1 0\n", "m.txt line 3 field 1: \"3\" is on the border: the matrix needs a zero frame, .*"},
      // Without the right-hand frame column the side neighbours would wrap
      // onto the next row.
      {"no frame on the right", "0 0 0 0\n0 1 1 1\n0 1 1 1\n0 1 1 0\n0 0 0 0\n", "0 2\n",
       "m.txt line 2 field 4: \"1\" is on the border: .*"},
      {"1 x 1, start inside the frame's interior", one_by_one_zero, "0 0\n",
       "c.txt line 1: start position 0 0 lies outside the grid, whose x runs from -1 to -1 and y "
       "from -1 to -1"},
      {"row at -2^63", kPlain, "-9223372036854775808 0\n",
       "c.txt line 1: start position -9223372036854775808 0 lies outside the grid, .*"},
      {"row at 2^63 - 1", kPlain, "9223372036854775807 0\n",
       "c.txt line 1: start position 9223372036854775807 0 lies outside the grid, .*"},
      {"column at -2^63", kPlain, "0 -9223372036854775808\n",
       "c.txt line 1: start position 0 -9223372036854775808 lies outside the grid, .*"},
      {"column at 2^63 - 1", kPlain, "0 9223372036854775807\n",
       "c.txt line 1: start position 0 9223372036854775807 lies outside the grid, .*"},
      {"row at 2^63", kPlain, "9223372036854775808 0\n",
       "c.txt line 1 field 1: parsing \"9223372036854775808\": value out of range"},
      {"row below -2^63", kPlain, "-9223372036854775809 0\n",
       "c.txt line 1 field 1: parsing \"-9223372036854775809\": value out of range"},
      // Too many digits do not make a bad number a range error.
      {"digits then a letter", kPlain, "0 99999999999999999999x\n",
       "c.txt line 1 field 2: parsing \"99999999999999999999x\": invalid syntax"},
      {"binary garbage in a coordinate", kPlain, "\xff\xfe 0\n",
       "c.txt line 1 field 1: parsing \"\\\\xff\\\\xfe\": invalid syntax"},
      {"coordinates with CR line ends alone", kPlain, "0 0\r1 1\r",
       "c.txt line 1 field 2: parsing \"0\\\\r1\": invalid syntax"},
  };
  for (const stop_case& c : cases) {
    SCOPED_TRACE(c.name);
    write("m.txt", c.matrix);
    write("c.txt", c.coordinates);
    program_result result = run({"-num_of_point", "1", "-num_of_move", "3", "-shift_size", "10"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(result.err, MatchesRegex(std::string(kFatalPrefix) + c.message + "\n"));
    EXPECT_THAT(result.out, ::testing::Not(HasSubstr("Starting random move")));
    EXPECT_FALSE(exists(dir_ + "/p0.txt"));
  }
}

// A value that is not a number is a parse error, however many digits come
// before the character that spoils it.
TEST_F(Hardening, AnOptionWithTooManyDigitsAndALetterIsAParseError) {
  for (const char* value :
       {"99999999999999999999x", "0x1_0000_0000_0000_0000_", "-0777777777777777777777778"}) {
    SCOPED_TRACE(value);
    program_result result = run({"-num_of_move", value});
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_THAT(result.err, ::testing::StartsWith("invalid value \"" + std::string(value) +
                                                  "\" for flag -num_of_move: parse error\n"));
  }
}

struct walk_case {
  const char* name;
  std::string matrix;
  std::vector<start> starts;
  int64_t moves;
  std::string shift_size;
  std::set<int64_t> frozen;  // points that must never leave their start
  std::set<int64_t> moving;  // points that must move at least once
};

std::string lines_of(const std::vector<start>& starts) {
  std::string text;
  for (const start& s : starts) text += std::to_string(s.x) + " " + std::to_string(s.y) + "\n";
  return text;
}

std::string row_of_zeros(int64_t cells, const char* separator) {
  std::string text;
  text.reserve(static_cast<std::size_t>(cells) * 2);
  for (int64_t i = 0; i < cells; ++i) {
    text += "0";
    text += i + 1 < cells ? separator : "\n";
  }
  return text;
}

// Each run completes: all six messages, status 0, and every point's file
// holds one allowed step per move.
TEST_F(Hardening, ExtremeLandscapesWalkOnlyAllowedSteps) {
  const walk_case cases[] = {
      // NaN, infinities and a sum of NaN or infinity make no slots, so the
      // points on and beside them stay; negative cells are entered when the
      // sum is negative too; -0 and 1e-400 are zero cells.
      {"NaN, infinite, negative and vanishing fitness",
       "0 0 0 0 0 0 0 0 0\n"
       "0 nan 1 1 1 1 1 1 0\n"
       "0 1 1 1 1 1 1 1 0\n"
       "0 1 1 inf 1 1 -1 -2 0\n"
       "0 1 1 1 1 1 -3 -1 0\n"
       "0 -inf 1 1 -0 1 1 1e-400 0\n"
       "0 0 0 0 0 0 0 0 0\n",
       {{0, 0}, {2, 2}, {4, 0}, {1, 0}, {2, 5}, {4, 6}, {4, 3}, {0, 5}},
       400,
       "1000",
       {0, 1, 2, 3, 5, 6},
       {4, 7}},
      {"every cell negative",
       "0 0 0 0 0\n0 -1 -2 -0.5 0\n0 -3 -1 -1 0\n0 0 0 0 0\n",
       {{0, 0}, {1, 2}},
       300,
       "100",
       {},
       {0, 1}},
      {"neighbours summing to zero",
       "0 0 0 0\n0 1 -1 0\n0 0 0 0\n",
       {{0, 0}, {0, 1}},
       50,
       "10",
       {0, 1},
       {}},
      {"huge values whose sum overflows",
       "0 0 0 0\n0 1e308 1e308 0\n0 0 0 0\n",
       {{0, 0}, {0, 1}},
       50,
       "10",
       {0, 1},
       {}},
      {"an all-zero landscape",
       "0 0 0 0\n0 0 0 0\n0 0 0 0\n",
       {{0, 0}, {0, 1}, {-1, -1}},
       20,
       "10",
       {0, 1, 2},
       {}},
      {"a 1 x 1 grid of 0", "0\n", {{-1, -1}}, 5, "1", {0}, {}},
      {"shift_size 2^63 - 1",
       kPlain,
       {{0, 0}, {3, 4}, {2, 2}},
       300,
       "9223372036854775807",
       {},
       {0, 1, 2}},
      {"a single row 10^6 cells wide",
       row_of_zeros(1000000, " "),
       {{-1, 5}, {-1, 999998}},
       3,
       "10",
       {0, 1},
       {}},
      {"a single column 10^6 cells tall",
       row_of_zeros(1000000, "\n"),
       {{5, -1}, {999998, -1}},
       3,
       "10",
       {0, 1},
       {}},
  };
  for (const walk_case& c : cases) {
    SCOPED_TRACE(c.name);
    write("m.txt", c.matrix);
    write("c.txt", lines_of(c.starts));
    const landscape_text land = parse_landscape(c.matrix);
    const int64_t points = static_cast<int64_t>(c.starts.size());
    program_result result = run({"-num_of_point", std::to_string(points), "-num_of_move",
                                 std::to_string(c.moves), "-shift_size", c.shift_size});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, six_messages(static_cast<int64_t>(land.fitness.size())));
    for (int64_t ids = 0; ids < points; ++ids) {
      SCOPED_TRACE("point " + std::to_string(ids));
      const trajectory_lines t = check_point_file(land, dir_, ids, c.starts[ids]);
      EXPECT_EQ(t.lines(), c.moves);
      EXPECT_FALSE(t.cut);
      if (c.frozen.count(ids)) {
        EXPECT_FALSE(t.moved) << "moved";
      }
      if (c.moving.count(ids)) {
        EXPECT_TRUE(t.moved) << "never moved";
      }
    }
  }
}

TEST_F(Hardening, StartsAtTheBoundsAreNeverReadWithoutMoves) {
  write("m.txt", kPlain);
  write("c.txt",
        "-9223372036854775808 9223372036854775807\n9223372036854775807 -9223372036854775808\n");
  program_result result = run({"-num_of_point", "2", "-num_of_move", "0", "-shift_size", "0"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(read_text_file(dir_ + "/p0.txt"), "");
  EXPECT_EQ(read_text_file(dir_ + "/p1.txt"), "");
}

TEST_F(Hardening, FifosReadLikeFiles) {
  write("m.txt", kPlain);
  write("c.txt", "0 0\n3 4\n");
  ASSERT_EQ(mkfifo((dir_ + "/m.fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((dir_ + "/c.fifo").c_str(), 0644), 0);
  program_result result = run({"-matrix", "m.fifo", "-original_coordinate", "c.fifo",
                               "-num_of_point", "2", "-num_of_move", "200", "-shift_size", "100"},
                              feed("m.fifo", "m.txt") + feed("c.fifo", "c.txt"));
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, six_messages(42));
  const landscape_text land = parse_landscape(kPlain);
  EXPECT_EQ(check_point_file(land, dir_, 0, {0, 0}).lines(), 200);
  EXPECT_EQ(check_point_file(land, dir_, 1, {3, 4}).lines(), 200);
}

TEST_F(Hardening, AFifoClosedWithoutDataIsAnEmptyGrid) {
  write("c.txt", "");
  ASSERT_EQ(mkfifo((dir_ + "/m.fifo").c_str(), 0644), 0);
  program_result result =
      run({"-matrix", "m.fifo", "-num_of_point", "0"}, feed("m.fifo", "/dev/null"));
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, six_messages(0));
}

TEST_F(Hardening, DevNullIsAnEmptyInput) {
  write("m.txt", kPlain);
  write("c.txt", "0 0\n");
  program_result empty = run({"-matrix", "/dev/null", "-num_of_point", "0"});
  EXPECT_EQ(empty.exit_status, 0) << empty.err;
  EXPECT_EQ(empty.out, six_messages(0));

  program_result outside =
      run({"-matrix", "/dev/null", "-num_of_point", "1", "-num_of_move", "1", "-shift_size", "1"});
  EXPECT_EQ(outside.exit_status, 1);
  EXPECT_THAT(outside.err,
              MatchesRegex(std::string(kFatalPrefix) +
                           "c.txt line 1: start position 0 0 lies outside the grid, which has no "
                           "cells\n"));

  program_result no_starts = run({"-original_coordinate", "/dev/null", "-num_of_point", "1",
                                  "-num_of_move", "1", "-shift_size", "1"});
  EXPECT_EQ(no_starts.exit_status, 1);
  EXPECT_THAT(no_starts.err,
              MatchesRegex(std::string(kFatalPrefix) +
                           "/dev/null holds 0 start positions, but -num_of_point asks for 1\n"));
  EXPECT_FALSE(exists(dir_ + "/p0.txt"));
}

TEST_F(Hardening, ADirectoryAsCoordinatesIsAReadError) {
  write("m.txt", kPlain);
  program_result result = run({"-original_coordinate", ".", "-num_of_point", "1"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_THAT(result.err, MatchesRegex(std::string(kFatalPrefix) + "read \\.: Is a directory\n"));
}

// Files of /proc and /sys are not the size stat reports: /proc/self/statm
// says 0 bytes and holds one line of 7 numbers, and a sysfs attribute says
// 4096 and holds a few bytes, like a file that shrank after stat. Both
// must be read whole and no further. Neither has a zero frame, so the
// reader names its first number, whole: a read of the size stat gives
// would find an empty grid, or the number cut short.
TEST_F(Hardening, AFileIsReadToItsEndWhateverStatSays) {
  write("c.txt", "");
  program_result statm = run({"-matrix", "/proc/self/statm", "-num_of_point", "0"});
  EXPECT_EQ(statm.exit_status, 1);
  EXPECT_THAT(statm.err, MatchesRegex(std::string(kFatalPrefix) +
                                      "/proc/self/statm line 1 field 1: \"[1-9][0-9]*\" is on the "
                                      "border: the matrix needs a zero frame.*\n"));

  const char* const sysfs_numbers[] = {"/sys/kernel/mm/transparent_hugepage/hpage_pmd_size",
                                       "/sys/class/net/lo/mtu", "/sys/kernel/address_bits"};
  for (const char* path : sysfs_numbers) {
    struct stat info;
    const std::string content = read_text_file(path);
    if (stat(path, &info) != 0 || content.empty() ||
        static_cast<std::size_t>(info.st_size) <= content.size() ||
        !std::regex_match(content, std::regex("[1-9][0-9]*\n"))) {
      continue;
    }
    SCOPED_TRACE(path);
    program_result sysfs = run({"-matrix", path, "-num_of_point", "0"});
    EXPECT_EQ(sysfs.exit_status, 1);
    EXPECT_EQ(sysfs.err.substr(sysfs.err.find(' ', sysfs.err.find(' ') + 1) + 1),
              std::string(path) + " line 1 field 1: \"" + content.substr(0, content.size() - 1) +
                  "\" is on the border: the matrix needs a zero frame, a first and last line and a "
                  "first and last field of 0\n");
    return;
  }
  GTEST_SKIP() << "a matrix in a file of /sys, which stat says is larger than it is, was not "
                  "tested (one in /proc was): none of the /sys files the test reads is here";
}

// A matrix cut down to its first lines while the program reads it. The
// lines kept are unchanged, so whatever the timing, the grid must be either
// the whole file or just the lines kept: bytes read past the end the file
// then has (a torn line, or zeros where the kernel had already dropped the
// page) are not the matrix. Long fields keep the file large and the cells
// few, so that the read takes a while but the parse does not.
TEST_F(Hardening, AMatrixTruncatedWhileReadIsReadAsItIsAfterwards) {
  const int64_t width = 100, rows = 1300, kept_rows = 3;
  std::string row = "0";
  for (int64_t c = 1; c < width; ++c) row += " 0.0000000000000000000000000000";
  row += "\n";
  std::string matrix;
  for (int64_t r = 0; r < rows; ++r) matrix += row;
  write("c.txt", "");
  const std::string kept = std::to_string(kept_rows * static_cast<int64_t>(row.size()));
  for (const char* delay : {"0", "0.001", "0.002", "0.003", "0.005", "0.008"}) {
    SCOPED_TRACE(std::string("truncated after ") + delay + " s");
    write("m.txt", matrix);
    program_result result =
        run({"-num_of_point", "0"}, "(sleep " + std::string(delay) + "; truncate -s " + kept +
                                        " m.txt; touch truncated) &");
    // The next matrix is written only after this truncation: one landing
    // in the middle of that write would leave a hole of zero bytes.
    for (int wait = 0; wait < 1000 && !exists(dir_ + "/truncated"); ++wait) usleep(10000);
    ASSERT_EQ(unlink((dir_ + "/truncated").c_str()), 0);
    ASSERT_EQ(result.exit_status, 0) << result.err.substr(0, 300);
    const bool whole = result.out == six_messages(rows * width);
    const bool cut = result.out == six_messages(kept_rows * width);
    EXPECT_TRUE(whole || cut) << result.out;
  }
}

TEST_F(Hardening, AHundredThousandPointsEachWriteTheirFile) {
  const int64_t points = 100000;
  write("m.txt", kPlain);
  std::string starts;
  for (int64_t ids = 0; ids < points; ++ids) starts += "1 2\n";
  write("c.txt", starts);
  program_result result =
      run({"-num_of_point", std::to_string(points), "-num_of_move", "1", "-shift_size", "1000"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, six_messages(42));
  const landscape_text land = parse_landscape(kPlain);
  int64_t bad = 0;
  for (int64_t ids = 0; ids < points && bad < 5; ++ids) {
    if (check_point_file(land, dir_, ids, {1, 2}).lines() != 1) ++bad;
  }
  EXPECT_EQ(bad, 0);
  EXPECT_FALSE(exists(dir_ + "/p" + std::to_string(points) + ".txt"));
}

// Points far more than file descriptors: only the points walking at one
// moment hold a file open, so a small descriptor limit does not stop a run.
TEST_F(Hardening, ManyPointsNeedFewFileDescriptors) {
  const int64_t points = 3000;
  write("m.txt", kPlain);
  std::string starts;
  for (int64_t ids = 0; ids < points; ++ids) starts += "3 4\n";
  write("c.txt", starts);
  program_result result =
      run({"-num_of_point", std::to_string(points), "-num_of_move", "20", "-shift_size", "100"}, "",
          "", "ulimit -n $(($(nproc) + 32));");
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const landscape_text land = parse_landscape(kPlain);
  for (int64_t ids = 0; ids < points; ids += 97) {
    EXPECT_EQ(check_point_file(land, dir_, ids, {3, 4}).lines(), 20);
  }
}

// Where p%d.txt cannot be created the run aborts with the open error. As
// root, permission bits do not stop a creation, so the cases are a working
// directory that was removed and a read-only mount where mounting is
// allowed. (A directory in the way is the walk tests' case.)
TEST_F(Hardening, ATrajectoryFileThatCannotBeCreatedAborts) {
  write("m.txt", kPlain);
  write("c.txt", "0 0\n1 1\n");
  std::vector<std::string> args = {"-num_of_point", "2", "-num_of_move", "5", "-shift_size", "10"};
  args.insert(args.end(), {"-matrix", dir_ + "/m.txt", "-original_coordinate", dir_ + "/c.txt"});
  struct abort_case {
    const char* name;
    std::string prefix;
    std::string message;
  };
  std::vector<abort_case> cases = {
      {"removed working directory", "mkdir gone && cd gone && rmdir ../gone;",
       "panic: open p[01]\\.txt: No such file or directory\n(.|\n)*"},
  };
  if (mount_tmpfs("ro", "ro,size=64k")) {
    cases.push_back(
        {"read-only mount", "cd ro;", "panic: open p[01]\\.txt: Read-only file system\n(.|\n)*"});
  }
  for (const abort_case& c : cases) {
    SCOPED_TRACE(c.name);
    program_result result = run(args, c.prefix);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_THAT(result.err, MatchesRegex(c.message));
    EXPECT_THAT(result.out, ::testing::Not(HasSubstr("Run complete!")));
  }
}

// A 12 x 12 interior of 1s: positions from 0,0 to 11,11, so that lines are
// 4 to 6 bytes long and a size limit falls inside a line.
std::string open_field() {
  std::string text = row_of_zeros(14, " ");
  for (int r = 0; r < 12; ++r) {
    text += "0";
    for (int c = 0; c < 12; ++c) text += " 1";
    text += " 0\n";
  }
  return text + row_of_zeros(14, " ");
}

class FullDisk : public Hardening {
 protected:
  // Runs `points` points with many moves from `directory` (relative to
  // dir_) and checks the abort: status 2, the write error naming a file,
  // and every file whole lines of allowed steps, the only exception being
  // a last line the failed write cut in the file the report names.
  void expect_abort_keeping_whole_lines(const std::string& prefix, const std::string& directory,
                                        const std::string& reason) {
    const int64_t points = 16;
    const std::string field = open_field();
    write("m.txt", field);
    write("c.txt", lines_of(std::vector<start>(points, start{5, 6})));
    const std::string work = dir_ + "/" + directory;
    program_result result =
        run({"-matrix", dir_ + "/m.txt", "-original_coordinate", dir_ + "/c.txt", "-num_of_point",
             std::to_string(points), "-num_of_move", "100000", "-shift_size", "1000"},
            prefix, work);
    ASSERT_EQ(result.exit_status, 2) << result.out << result.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        result.err, match, std::regex("panic: write (p[0-9]+\\.txt): " + reason + "\n(.|\n)*")))
        << result.err;
    const std::string named = match[1];
    EXPECT_THAT(result.out, ::testing::Not(HasSubstr("Run complete!")));
    const landscape_text land = parse_landscape(field);
    int64_t lines = 0;
    for (int64_t ids = 0; ids < points; ++ids) {
      const std::string name = "p" + std::to_string(ids) + ".txt";
      if (!exists(work + "/" + name)) continue;  // aborted before this point began
      const trajectory_lines t = check_point_file(land, work, ids, {5, 6});
      lines += t.lines();
      if (t.cut) {
        EXPECT_EQ(name, named) << name << " ends in a cut line that the report does not name";
      }
    }
    EXPECT_GT(lines, 100);
  }
};

TEST_F(FullDisk, AFileSizeLimitAbortsEveryWalkOnWholeLines) {
  ASSERT_EQ(mkdir((dir_ + "/out").c_str(), 0755), 0);
  expect_abort_keeping_whole_lines("ulimit -f 1;", "out", "File too large");
}

TEST_F(FullDisk, AFullFileSystemAbortsEveryWalkOnWholeLines) {
  if (!mount_tmpfs("small", "size=64k")) {
    GTEST_SKIP() << "the walk on a full disk was not tested: it needs a small file system of "
                    "its own (a tmpfs), and only root may mount one";
  }
  expect_abort_keeping_whole_lines("", "small", "No space left on device");
}

}  // namespace
