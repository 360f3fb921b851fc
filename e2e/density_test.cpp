// random_move_density through the built binary: its counting is that of
// random_move_plot -density -original_coordinate for the same walk, a seed
// repeats a run byte for byte on any number of threads, its options,
// checks and messages are random_move's, and -out appears complete or not
// at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/npy_values.h"
#include "e2e/program_folder.h"
#include "e2e/run_program.h"
#include "e2e/trajectory_check.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const char kSixMessages[] =
    "\nStart reading matrix...\n\nComplete! There are 42 entries in matrix\n"
    "\nStart reading original coordinates...\n\nComplete!\n"
    "Starting random move...\nRun complete!\n";

const char kStarts[] = "0 0\n3 4\n2 1\n1 1\n0 4\n2 2\n";

class Density : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    write("m.txt", kSmallLandscape);
    write("c.txt", kStarts);
  }

  program_result run(const std::string& binary, std::vector<std::string> args,
                     const std::string& shell_prefix = "") {
    program_run r;
    r.binary = binary;
    r.working_directory = dir_;
    r.shell_prefix = shell_prefix;
    r.args = std::move(args);
    return run_program(r);
  }

  program_result density(std::vector<std::string> extra, const std::string& shell_prefix = "") {
    std::vector<std::string> args = {"-matrix", "m.txt", "-original_coordinate", "c.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(RANDOM_MOVE_DENSITY_BINARY, args, shell_prefix);
  }

  std::string read(const std::string& name) { return read_text_file(dir_ + "/" + name); }
};

// The summary line after the six messages, with its seed.
std::string seed_of(const std::string& out) {
  static const std::regex summary(
      R"(v\.(txt|npy): 6 x 7 cells, \d+ points? x \d+ moves?, -seed (\d+), [0-9.e+]+ moves/s\n$)");
  std::smatch match;
  if (!std::regex_search(out, match, summary)) return "";
  return match[2];
}

TEST_F(Density, CountsAsThePlotCountsTheSameWalk) {
  // With one slot every move is fixed, so random_move's walk is known and
  // the plot's count of it must be ours, byte for byte: each start once,
  // then the cell after every move.
  const std::vector<std::string> walk = {"-num_of_point", "6", "-num_of_move", "9",
                                         "-shift_size",   "1"};
  std::vector<std::string> args = {"-matrix", "m.txt", "-original_coordinate", "c.txt"};
  args.insert(args.end(), walk.begin(), walk.end());
  ASSERT_EQ(run(RANDOM_MOVE_BINARY, args).exit_status, 0);
#ifdef RANDOM_MOVE_PLOT_BINARY_FOUND
  const program_result plot =
      run(RANDOM_MOVE_PLOT_BINARY, {"-matrix", "m.txt", "-original_coordinate", "c.txt", "-density",
                                    "plot.txt", "-out", "w.png"});
  ASSERT_EQ(plot.exit_status, 0) << plot.err;
  std::vector<std::string> extra = walk;
  extra.insert(extra.end(), {"-out", "v.txt"});
  const program_result counted = density(extra);
  ASSERT_EQ(counted.exit_status, 0) << counted.err;
  EXPECT_EQ(read("v.txt"), read("plot.txt"));
#endif
}

TEST_F(Density, PrintsTheMessagesAndASummaryThatRepeatsTheRun) {
  const program_result first =
      density({"-num_of_point", "6", "-num_of_move", "500", "-shift_size", "100", "-out", "v.txt"});
  ASSERT_EQ(first.exit_status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  EXPECT_THAT(first.out, StartsWith(kSixMessages));
  const std::string seed = seed_of(first.out);
  ASSERT_NE(seed, "") << first.out;
  const std::string counts = read("v.txt");
  // Six lines of seven counts, 6 x 501 visits in all, none on a zero cell
  // but the one point 3 starts on and never leaves.
  const landscape_text visits = parse_landscape(counts);
  ASSERT_EQ(visits.width, 7);
  ASSERT_EQ(visits.fitness.size(), 42u);
  double total = 0;
  const landscape_text fitness = parse_landscape(kSmallLandscape);
  for (std::size_t k = 0; k < 42; ++k) {
    total += visits.fitness[k];
    if (fitness.fitness[k] == 0) {
      EXPECT_EQ(visits.fitness[k], k == 2 * 7 + 2 ? 501 : 0) << k;
    }
  }
  EXPECT_EQ(total, 6 * 501);
  // The seed it printed repeats it, on any number of threads, given in
  // either of the grammar's forms.
  for (const char* threads : {"1", "2", "15"}) {
    const program_result again =
        density({"-num_of_point", "6", "-num_of_move", "500", "-shift_size", "100", "-out", "v.txt",
                 "-seed", seed, "-threads", threads});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(seed_of(again.out), seed);
    EXPECT_EQ(read("v.txt"), counts) << threads << " threads";
  }
}

TEST_F(Density, NpyHoldsTheSameCountsAsTheText) {
  const std::vector<std::string> walk = {
      "-num_of_point", "6",  "-num_of_move", "300",
      "-shift_size",   "10", "-seed",        "0xffffffffffffffff"};
  std::vector<std::string> text_args = walk, npy_args = walk;
  text_args.insert(text_args.end(), {"-out", "v.txt"});
  npy_args.insert(npy_args.end(), {"-out", "v.npy"});
  ASSERT_EQ(density(text_args).exit_status, 0);
  const program_result npy = density(npy_args);
  ASSERT_EQ(npy.exit_status, 0) << npy.err;
  EXPECT_EQ(seed_of(npy.out), "18446744073709551615");
  const std::vector<uint64_t> counts = npy_values<uint64_t>(read("v.npy"), "<u8", 6, 7);
  const landscape_text text = parse_landscape(read("v.txt"));
  for (std::size_t k = 0; k < 42; ++k) {
    EXPECT_EQ(static_cast<double>(counts[k]), text.fitness[k]) << k;
  }
}

TEST_F(Density, DifferentSeedsGiveDifferentCounts) {
  std::vector<std::string> walk = {"-num_of_point", "6",    "-num_of_move", "400",  "-shift_size",
                                   "1000",          "-out", "v.txt",        "-seed"};
  std::vector<std::string> one = walk, two = walk;
  one.push_back("1");
  two.push_back("2");
  ASSERT_EQ(density(one).exit_status, 0);
  const std::string first = read("v.txt");
  ASSERT_EQ(density(two).exit_status, 0);
  EXPECT_NE(read("v.txt"), first);
}

struct refusal_case {
  std::vector<std::string> args;
  int status;
  std::string err;  // what standard error starts with (after the time for a fatal stop)
};

TEST_F(Density, RefusesAsRandomMoveDoesAndWritesNothing) {
  write_text_file(dir_ + "/frame.txt", "0 0 0\n0 1 3\n0 0 0\n");
  write_text_file(dir_ + "/far.txt", "0 0\n4 7\n");
  const refusal_case cases[] = {
      {{"-num_of_point", "1", "-num_of_move", "3", "-shift_size", "1"},
       2,
       "missing flag -out: the visits need a file\nUsage of "},
      {{"-num_of_point", "1", "-num_of_move", "3", "-out", "v.txt"},
       2,
       "missing flag -shift_size: it must be at least 1 when -num_of_move is positive\n"},
      {{"-num_of_point", "1", "-num_of_move", "3", "-shift_size", "0", "-out", "v.txt"},
       2,
       "invalid value \"0\" for flag -shift_size: must be at least 1 when -num_of_move is "
       "positive\n"},
      {{"-seed", "-1", "-out", "v.txt"},
       2,
       "invalid value \"-1\" for flag -seed: value out of range\n"},
      {{"-seed", "0x1_0000_0000_0000_0000", "-out", "v.txt"},
       2,
       "invalid value \"0x1_0000_0000_0000_0000\" for flag -seed: value out of range\n"},
      {{"-threads", "-2", "-out", "v.txt"},
       2,
       "invalid value \"-2\" for flag -threads: must be 0 (every CPU) or more\n"},
      {{"-num_of_point", "7", "-num_of_move", "3", "-shift_size", "5", "-out", "v.txt"},
       1,
       "c.txt holds 6 start positions, but -num_of_point asks for 7\n"},
      {{"-original_coordinate", "far.txt", "-num_of_point", "2", "-num_of_move", "3", "-shift_size",
        "5", "-out", "v.txt"},
       1,
       "far.txt line 2: start position 4 7 lies outside the grid, whose x runs from -1 to 4 and "
       "y from -1 to 5\n"},
      {{"-matrix", "frame.txt", "-num_of_point", "1", "-num_of_move", "3", "-shift_size", "5",
        "-out", "v.txt"},
       1,
       "frame.txt line 2 field 3: \"3\" is on the border"},
      {{"-num_of_point", "1", "-num_of_move", "3", "-shift_size", "5", "-out", "no/v.txt"},
       1,
       "create no/v.txt: No such file or directory\n"},
      {{"-num_of_point", "1", "-num_of_move", "3", "-shift_size", "5", "-out", "m.txt"},
       1,
       "-out m.txt is the same file as -matrix"},
  };
  const std::set<std::string> before = names_in(dir_);
  for (const refusal_case& c : cases) {
    const program_result result = density(c.args);
    EXPECT_EQ(result.exit_status, c.status) << c.err;
    std::string err = result.err;
    if (c.status == 1) {
      // "YYYY/MM/DD HH:MM:SS " first.
      ASSERT_GT(err.size(), 20u) << c.err;
      err = err.substr(20);
    }
    EXPECT_THAT(err, StartsWith(c.err));
    if (c.status == 2 && c.err.find("Usage") == std::string::npos) {
      EXPECT_THAT(result.err, HasSubstr("Usage of " RANDOM_MOVE_DENSITY_BINARY ":\n")) << c.err;
    }
    EXPECT_EQ(names_in(dir_), before) << c.err;
  }
}

TEST_F(Density, DrawsRandomMovesProgressLineOnATerminalOnly) {
  program_run r;
  r.binary = RANDOM_MOVE_DENSITY_BINARY;
  r.working_directory = dir_;
  // With slots fine enough that no note is due.
  r.args = {"-matrix",      "m.txt", "-original_coordinate", "c.txt", "-num_of_point", "6",
            "-num_of_move", "50000", "-shift_size",          "1000",  "-out",          "v.txt"};
  r.stderr_terminal = true;
  const program_result shown = run_program(r);
  ASSERT_EQ(shown.exit_status, 0) << shown.err;
  // The line is drawn at least once, with the walk's totals at its end, and
  // erased: what stays is its cursor moves alone.
  EXPECT_THAT(shown.err, HasSubstr(" 6 of 6 points done, "));
  static const std::regex drawn(
      "\x1b"
      "8"
      "\x1b"
      "\\[K [^\x1b]*");
  EXPECT_EQ(std::regex_replace(shown.err, drawn, ""),
            "\x1b"
            "7"
            "\x1b"
            "8"
            "\x1b[K");
  r.stderr_terminal = false;
  const program_result plain = run_program(r);
  ASSERT_EQ(plain.exit_status, 0);
  EXPECT_EQ(plain.err, "");
}

// -threads beyond the points (or 4 per CPU) is cut, with a note for a
// person at a terminal alone; the visits are the same.
TEST_F(Density, ThreadsBeyondWhatCanHelpAreCutWithANoteOnATerminal) {
  program_run r;
  r.binary = RANDOM_MOVE_DENSITY_BINARY;
  r.working_directory = dir_;
  r.args = {"-matrix",      "m.txt", "-original_coordinate", "c.txt", "-num_of_point", "6",
            "-num_of_move", "5000",  "-shift_size",          "1000",  "-seed",         "3",
            "-out",         "v.txt"};
  ASSERT_EQ(run_program(r).exit_status, 0);
  const std::string visits = read("v.txt");
  const std::string note =
      "note: -threads 1000000 is more than can help: the walk runs on 6 threads, at most one a "
      "point and 4 per CPU this process may use\n";
  r.args.insert(r.args.end(), {"-threads", "1000000"});
  for (const bool terminal : {true, false}) {
    r.stderr_terminal = terminal;
    const program_result result = run_program(r);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err.find(note) != std::string::npos, terminal) << result.err;
    EXPECT_EQ(read("v.txt"), visits);
  }
  r.args.back() = "6";
  r.stderr_terminal = true;
  EXPECT_EQ(run_program(r).err.find("note:"), std::string::npos);
}

// A walk the shift tables bend is said once, to a person at a terminal
// alone, in random_move's words.
TEST_F(Density, SaysWhereTheWalkCannotMoveOnATerminal) {
  program_run r;
  r.binary = RANDOM_MOVE_DENSITY_BINARY;
  r.working_directory = dir_;
  r.args = {"-matrix",      "m.txt", "-original_coordinate", "c.txt", "-num_of_point", "6",
            "-num_of_move", "50",    "-shift_size",          "2",     "-out",          "v.txt"};
  r.stderr_terminal = true;
  const program_result shown = run_program(r);
  ASSERT_EQ(shown.exit_status, 0) << shown.err;
  const std::string lost = " with positive chances (";
  const std::size_t first = shown.err.find(lost);
  ASSERT_NE(first, std::string::npos) << shown.err;
  EXPECT_EQ(shown.err.find(lost, first + 1), std::string::npos) << "said twice";
  EXPECT_THAT(shown.err, HasSubstr("note: "));
  EXPECT_THAT(shown.err, HasSubstr("lose a direction of positive chance to -shift_size 2: "));
  EXPECT_THAT(shown.err, HasSubstr("(the first: m.txt line "));
  r.stderr_terminal = false;
  EXPECT_EQ(run_program(r).err, "");
}

TEST_F(Density, UsageListsTheOptionsOfRandomMoveAndItsOwn) {
  const program_result help = run(RANDOM_MOVE_DENSITY_BINARY, {"-h"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_THAT(help.err, HasSubstr("  -matrix string\n    \tinput fitness matrix.\n"));
  EXPECT_THAT(help.err, HasSubstr("  -out string\n"));
  EXPECT_THAT(help.err, HasSubstr("  -seed uint\n"));
  EXPECT_THAT(help.err, HasSubstr("  -shift_size int\n    \tshift probability arry size.\n"));
  EXPECT_THAT(help.err, HasSubstr("  -threads int\n"));
}

TEST_F(Density, AFailedWriteLeavesNoFileAndNoTemporaryOne) {
  // A landscape whose visits take more than a 1 KiB file size limit allows.
  std::string big;
  for (int row = 0; row < 40; ++row) {
    for (int column = 0; column < 40; ++column) {
      const bool frame = row == 0 || row == 39 || column == 0 || column == 39;
      big += std::string(column ? " " : "") + (frame ? "0" : "1");
    }
    big += "\n";
  }
  write_text_file(dir_ + "/big.txt", big);
  const std::set<std::string> before = names_in(dir_);
  const program_result result = density({"-matrix", "big.txt", "-num_of_point", "6", "-num_of_move",
                                         "100", "-shift_size", "10", "-out", "v.npy"},
                                        "ulimit -f 1;");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_THAT(result.err, HasSubstr("write v.npy: File too large"));
  EXPECT_EQ(names_in(dir_), before);
}

TEST_F(Density, AnInterruptedRunLeavesNothing) {
  // So long a walk that only the signal ends it, wherever it finds it.
  const std::set<std::string> before = names_in(dir_);
  const program_result result =
      run("/usr/bin/timeout",
          {"--preserve-status", "-s", "INT", "0.5", RANDOM_MOVE_DENSITY_BINARY, "-matrix", "m.txt",
           "-original_coordinate", "c.txt", "-num_of_point", "6", "-num_of_move",
           "0x7fff_ffff_ffff", "-shift_size", "10", "-out", "v.txt"});
  EXPECT_EQ(result.exit_status, 128 + SIGINT);
  EXPECT_EQ(names_in(dir_), before);
}

// -out that is standard output (or error), under any name, is refused
// before anything is written: a log that standard output appends to keeps
// its lines, and no visit runs into the messages.
TEST_F(Density, RefusesItsOwnStandardOutputAndError) {
  write("log.txt", "earlier\n");
  struct stream_case {
    std::string out;
    std::string prefix;  // where the streams go
    std::string message;
  };
  const stream_case cases[] = {
      {"/dev/stdout", "", "-out /dev/stdout is this program's standard output"},
      {"/dev/stdout", "exec >> log.txt;", "-out /dev/stdout is this program's standard output"},
      {"/proc/self/fd/1", "exec >> log.txt;",
       "-out /proc/self/fd/1 is this program's standard output"},
      {"log.txt", "exec >> log.txt;", "-out log.txt is this program's standard output"},
      {"/dev/stderr", "", "-out /dev/stderr is this program's standard error"},
  };
  for (const stream_case& test : cases) {
    const program_result result =
        density({"-num_of_point", "2", "-num_of_move", "5", "-shift_size", "10", "-out", test.out},
                test.prefix);
    EXPECT_EQ(result.exit_status, 1) << test.out << " " << test.prefix;
    EXPECT_THAT(result.err, HasSubstr(test.message + ": an output needs a file of its own\n"))
        << test.prefix;
    EXPECT_EQ(result.out, "") << test.out;
    EXPECT_EQ(read("log.txt"), "earlier\n") << test.out << " " << test.prefix;
  }
}

// Whatever keeps -out from being written stops the run before the matrix
// is read, let alone walked: no message, nothing left behind.
TEST_F(Density, AnOutputThatCannotBeWrittenStopsBeforeTheWalk) {
  ASSERT_EQ(::mkdir((dir_ + "/folder").c_str(), 0755), 0);
  const std::string too_long(300, 'v');
  const std::vector<std::string> outs = {"no/v.npy", "folder", "/dev/full", too_long};
  const std::vector<std::string> messages = {
      "create no/v.npy: No such file or directory", "create folder: Is a directory",
      "write /dev/full: No space left on device", "create " + too_long + ": File name too long"};
  const std::set<std::string> before = names_in(dir_);
  for (std::size_t k = 0; k < outs.size(); ++k) {
    const program_result result =
        density({"-num_of_point", "6", "-num_of_move", "50", "-shift_size", "10", "-out", outs[k]});
    EXPECT_EQ(result.exit_status, 1) << outs[k];
    EXPECT_THAT(result.err, HasSubstr(messages[k] + "\n"));
    EXPECT_EQ(result.out, "") << outs[k];
    EXPECT_EQ(names_in(dir_), before) << outs[k];
  }
}

// A build without GDAL takes the raster options all the same, and refuses
// -raster as an option error that says why; one with GDAL reads it (a
// missing raster is then GDAL's fault to name). e2e/density_raster_test.cpp
// tests the raster door itself.
TEST_F(Density, ARasterNeedsABuildWithGdal) {
  const std::set<std::string> before = names_in(dir_);
  const program_result result =
      run(RANDOM_MOVE_DENSITY_BINARY, {"-raster", "land.tif", "-original_coordinate", "c.txt",
                                       "-num_of_point", "1", "-out", "v.npy"});
  if (RANDOM_MOVE_DENSITY_READS_RASTERS) {
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(result.err, HasSubstr("cannot open land.tif as a raster: "));
  } else {
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_THAT(result.err,
                StartsWith("flag -raster needs GDAL, and this random_move_density was built "
                           "without it: give the landscape as -matrix (random_move_gis import "
                           "writes one from a raster)\nUsage of "));
  }
  EXPECT_EQ(names_in(dir_), before);
}

}  // namespace
