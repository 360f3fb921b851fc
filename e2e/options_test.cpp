// The command line as a user meets it: usage, help, option errors and their
// exit statuses, and the fatal stop when an input cannot be opened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/program_folder.h"
#include "e2e/run_program.h"

namespace {

using ::testing::MatchesRegex;

// Compared whole with standard error, so a change to an option's name, order, indentation or help
// text must be made here as well. The heading matches because run() passes random_move as argv0.
const char kUsage[] =
    "Usage of random_move:\n"
    "  -matrix string\n"
    "    \tinput fitness matrix.\n"
    "  -num_of_move int\n"
    "    \tnumber of points moved.\n"
    "  -num_of_point int\n"
    "    \tnumber of moving points.\n"
    "  -original_coordinate string\n"
    "    \toriginal coordinates of moving points.\n"
    "  -shift_size int\n"
    "    \tshift probability arry size.\n";

// Leaves argv0 fixed so that the usage heading is predictable whatever the path of the binary.
// Inside the body the local variable run hides this function.
program_result run(std::vector<std::string> args, const std::string& dir = "") {
  program_run run;
  run.binary = RANDOM_MOVE_BINARY;
  run.argv0 = "random_move";
  run.args = std::move(args);
  run.working_directory = dir;
  return run_program(run);
}

TEST(Usage, HelpPrintsTheUsageAndSucceeds) {
  // The last two spellings attach a value with "=", and it must not turn the help request into an
  // option error.
  for (const char* arg : {"-h", "--h", "-help", "--help", "-h=1", "--help=x"}) {
    SCOPED_TRACE(arg);
    program_result result = run({arg});
    EXPECT_EQ(result.exit_status, 0);
    // The usage goes to standard error even when it was asked for; the exit status, 0 here and 2
    // after an option error, tells the two apart.
    EXPECT_EQ(result.err, kUsage);
    EXPECT_EQ(result.out, "");
  }
}

TEST(Usage, HeadingNamesTheProgramAsInvoked) {
  program_run r;
  r.binary = RANDOM_MOVE_BINARY;
  // Differs from the binary's real path, so the heading can only match if it is taken from
  // argv[0].
  r.argv0 = "./bin/rm";
  r.args = {"-help"};
  program_result result = run_program(r);
  // Stops at the first newline, since the rest of the usage is compared in the test above.
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "Usage of ./bin/rm:");
}

struct option_error_case {
  std::vector<std::string> args;
  // Holds no final newline; the test adds it and then the whole usage.
  const char* message;
};

TEST(Usage, OptionErrorsPrintTheMessageAndUsageWithStatus2) {
  // "08" fails because a leading 0 means octal, which has no digit 8. 9223372036854775808 is 2^63,
  // one above the largest signed 64-bit value, so it is out of range and not a parse error. The
  // cases with -num_of_move 1 check two options against each other, whether -shift_size is absent
  // or given as 0.
  const option_error_case cases[] = {
      {{"-num_of_point=abc"}, "invalid value \"abc\" for flag -num_of_point: parse error"},
      {{"-num_of_point", "08"}, "invalid value \"08\" for flag -num_of_point: parse error"},
      {{"-num_of_point="}, "invalid value \"\" for flag -num_of_point: parse error"},
      {{"-num_of_move", "9223372036854775808"},
       "invalid value \"9223372036854775808\" for flag -num_of_move: value out of range"},
      {{"-shift_size=\t\xff"}, "invalid value \"\\t\\xff\" for flag -shift_size: parse error"},
      {{"-foo", "1"}, "flag provided but not defined: -foo"},
      {{"-matrix"}, "flag needs an argument: -matrix"},
      {{"---matrix=m"}, "bad flag syntax: ---matrix=m"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"-num_of_move", "1", "-shift_size", "0"},
       "invalid value \"0\" for flag -shift_size: must be at least 1 when -num_of_move is "
       "positive"},
      {{"-num_of_move", "1"},
       "missing flag -shift_size: it must be at least 1 when -num_of_move is positive"},
      {{"-num_of_move", "1", "-shift_size=0"},
       "invalid value \"0\" for flag -shift_size: must be at least 1 when -num_of_move is "
       "positive"},
  };
  for (const option_error_case& c : cases) {
    SCOPED_TRACE(c.message);
    // No case gives a readable matrix, yet the status is 2 and not the 1 of a failed open: options
    // are checked before any input is opened.
    program_result result = run(c.args);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, std::string(c.message) + "\n" + kUsage);
    EXPECT_EQ(result.out, "");
  }
}

struct fatal_case {
  std::vector<std::string> args;
  // Becomes part of a regular expression, so a dot in it matches any character.
  const char* text;  // after the timestamp
  const char* out;
};

using FatalStop = ProgramFolder;

TEST_F(FatalStop, AnInputThatCannotBeOpenedStopsWithStatus1) {
  write("m.txt", "0 0 0\n0 5 0\n0 0 0\n");
  // Expected on standard output when the matrix was read and the start positions then failed to
  // open: the messages printed before the stop must not be lost.
  const char* after_matrix =
      "\nStart reading matrix...\n\nComplete! There are 9 entries in matrix\n";
  // In the second case the bare m.txt ends the options, so the -matrix after it has no effect. In
  // the last, -matrix takes the next argument as its value although that begins with a dash.
  const fatal_case cases[] = {
      {{}, "open : No such file or directory", ""},
      {{"m.txt", "-matrix", "m.txt"}, "open : No such file or directory", ""},
      {{"-matrix", "missing.txt"}, "open missing.txt: No such file or directory", ""},
      {{"-matrix", "m.txt"}, "open : No such file or directory", after_matrix},
      {{"-matrix", "m.txt", "-original_coordinate", "nope"},
       "open nope: No such file or directory",
       after_matrix},
      {{"-matrix", "-num_of_point", "5"}, "open -num_of_point: No such file or directory", ""},
  };
  for (const fatal_case& c : cases) {
    SCOPED_TRACE(c.text);
    program_result result = run(c.args, dir_);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(result.err, MatchesRegex(std::string(kFatalPrefix) + c.text + "\n"));
    EXPECT_EQ(result.out, c.out);
  }
}

// A fixture named Run would hide testing::Test::Run, so these two make their
// folder themselves.
TEST(Run, OptionValuesFollowTheirGrammar) {
  // 0x10 points need 16 start positions: the message shows the value was read.
  const std::string dir = make_temp_dir();
  write_text_file(dir + "/m.txt", "0 0 0\n0 5 0\n0 0 0\n");
  write_text_file(dir + "/c.txt", "0 0\n");
  // 0x10 is 16, 010 is octal 8, and 0b1_1 is binary 11 with a separator, 3. A repeated option
  // keeps its last value, 7. Each count must exceed the one start in c.txt, or the message would
  // not appear.
  const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
      {{"-num_of_point", "0x10"}, "16"},
      {{"-num_of_point=010"}, "8"},
      {{"--num_of_point", "0b1_1"}, "3"},
      {{"-num_of_point", "2", "-num_of_point", "7"}, "7"},
  };
  for (const auto& [options, count] : cases) {
    std::vector<std::string> args = {"-matrix", "m.txt", "-original_coordinate", "c.txt"};
    args.insert(args.end(), options.begin(), options.end());
    program_result result = run(args, dir);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(result.err, MatchesRegex(std::string(kFatalPrefix) +
                                         "c.txt holds 1 start position, but -num_of_point asks "
                                         "for " +
                                         count + "\n"));
  }
}

TEST(Run, WithoutPointsPrintsAllSixMessagesAndWritesNoFile) {
  const std::string dir = make_temp_dir();
  // The CRLF line ends must not change the count of 9 entries.
  write_text_file(dir + "/m.txt", "0 0 0\r\n0 5 0\r\n0 0 0\r\n");
  write_text_file(dir + "/c.txt", "0 0\n");
  for (const char* points : {"0", "-3"}) {
    // No -shift_size is given: it is required only when -num_of_move is positive, and -5 is not.
    program_result result = run({"-matrix", "m.txt", "-original_coordinate", "c.txt",
                                 "-num_of_point", points, "-num_of_move", "-5"},
                                dir);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "\nStart reading matrix...\n\nComplete! There are 9 entries in matrix\n"
              "\nStart reading original coordinates...\n\nComplete!\n"
              "Starting random move...\nRun complete!\n");
    EXPECT_EQ(read_text_file(dir + "/p0.txt"), "");
  }
}

}  // namespace
