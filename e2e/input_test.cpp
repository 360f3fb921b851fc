// Bad input files through the built binary: each is a fatal stop with a
// line that says where the fault is, status 1, and no trajectory file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program_folder.h"
#include "e2e/run_program.h"

namespace {

using ::testing::MatchesRegex;

// A 4 by 4 matrix with the zero frame the program asks for, so a case that uses it can fail only
// on its coordinates or options. Coordinates count from the first cell inside the frame: 0 0 is
// the cell holding 1, and x and y each run from -1 to 2.
const char kFramed[] = "0 0 0 0\n0 1 2 0\n0 3 4 0\n0 0 0 0\n";

struct bad_input_case {
  const char* name;
  std::string matrix;
  std::string coordinates;
  std::vector<std::string> extra_args;
  std::string message;  // a regular expression, after the timestamp
};

class BadInput : public ProgramFolder {
 protected:
  // Each case in the same folder, with no trajectory file left from the one
  // before.
  program_result run(const bad_input_case& c) {
    // Removing a path that does not exist is no error here, so the first case passes too. A
    // leftover file would make trajectory_exists report a walk that this case never began.
    std::filesystem::remove(dir_ + "/p0.txt");
    write("m.txt", c.matrix);
    write("c.txt", c.coordinates);
    std::vector<std::string> args = {"-num_of_point", "1",  "-num_of_move", "3",
                                     "-shift_size",   "100"};
    // The extra options go last so that they win over the defaults: the cases with -num_of_point 2
    // expect the program to ask for 2, not 1.
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    return run_program(random_move_run(args));
  }
  // lstat does not follow links, so even a dangling link named p0.txt counts as a file that was
  // left behind.
  bool trajectory_exists() const {
    struct stat info;
    return lstat((dir_ + "/p0.txt").c_str(), &info) == 0;
  }
};

TEST_F(BadInput, IsAFatalStopNamingTheFault) {
  const bad_input_case cases[] = {
      {"field",
       "0 0 0\n0 abc 0\n0 0 0\n",
       "0 0\n",
       {},
       "m.txt line 2 field 2: parsing \"abc\": invalid syntax"},
      {"range",
       "0 0 0\n0 1e400 0\n0 0 0\n",
       "0 0\n",
       {},
       "m.txt line 2 field 2: parsing \"1e400\": value out of range"},
      {"double space",
       "0 0 0\n0 1  0\n0 0 0\n",
       "0 0\n",
       {},
       "m.txt line 2 field 3: parsing \"\": invalid syntax"},
      {"bom",
       "\xEF\xBB\xBF"
       "0 0 0\n0 1 0\n0 0 0\n",
       "0 0\n",
       {},
       "m.txt line 1 field 1: parsing \"\\\\ufeff0\": invalid syntax"},
      {"nul byte",
       std::string("0 0 0\n0 1\0 0\n0 0 0\n", 19),
       "0 0\n",
       {},
       "m.txt line 2 field 2: parsing \"1\\\\x00\": invalid syntax"},
      {"two line ends",
       "0 0 0\n0 1 0\n0 0 0\n\n",
       "0 0\n",
       {},
       "m.txt line 4 field 1: parsing \"\": invalid syntax"},
      {"unequal rows", "0 0 0\n0 7\n0 0 0\n", "0 0\n", {}, "m.txt line 2: .*2.*3.*"},
      {"no frame", "1 1\n1 1\n", "0 0\n", {}, ".*zero frame.*"},
      {"coordinate syntax",
       kFramed,
       "12.0 1\n",
       {},
       "c.txt line 1 field 1: parsing \"12.0\": invalid syntax"},
      {"too few starts",
       kFramed,
       "0 0\n",
       {"-num_of_point", "2"},
       "c.txt holds 1 start position, but -num_of_point asks for 2"},
      {"start outside",
       kFramed,
       "0 0\n5 0\n",
       {"-num_of_point", "2"},
       "c.txt line 2: start position 5 0 lies outside the grid, whose x runs from -1 to 2 and y "
       "from -1 to 2"},
      // The index of 0 3 lies on the grid, in the next row: still refused.
      {"start past the row's end",
       kFramed,
       "0 3\n",
       {},
       "c.txt line 1: start position 0 3 lies outside the grid, whose x runs from -1 to 2 and y "
       "from -1 to 2"},
      {"start nowhere",
       kFramed,
       "9223372036854775807 9223372036854775807\n",
       {},
       "c.txt line 1: start position 9223372036854775807 9223372036854775807 lies outside the "
       "grid, .*"},
      {"empty grid",
       "",
       "0 0\n",
       {},
       "c.txt line 1: start position 0 0 lies outside the grid, which has no cells"},
  };
  for (const bad_input_case& c : cases) {
    SCOPED_TRACE(c.name);
    program_result result = run(c);
    EXPECT_EQ(result.exit_status, 1);
    // MatchesRegex must match the whole text, so a usage text or a second message after an exact
    // pattern fails the case.
    EXPECT_THAT(result.err, MatchesRegex(std::string(kFatalPrefix) + c.message + "\n"));
    // The walk is announced on standard output before it starts, so the missing line shows that
    // the stop came first.
    EXPECT_THAT(result.out, ::testing::Not(::testing::HasSubstr("Starting random move")));
    EXPECT_FALSE(trajectory_exists());
  }
}

TEST_F(BadInput, ADirectoryAsMatrixIsAReadError) {
  // A directory can be opened for reading and fails only at the first read, hence "read" in the
  // expected message. The case's own message stays empty because this test does its own matching.
  bad_input_case c{"dir", kFramed, "0 0\n", {"-matrix", "."}, ""};
  program_result result = run(c);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_THAT(result.err, MatchesRegex(std::string(kFatalPrefix) + "read \\.: Is a directory\n"));
  EXPECT_EQ(result.out, "\nStart reading matrix...\n");
}

using MatrixInput = ProgramFolder;

TEST_F(MatrixInput, APipeReadsLikeAFile) {
  write("m.txt", kFramed);
  write("c.txt", "0 0\n");
  program_run r = random_move_run({});
  // This replaces the whole argument list, so the point and move counts are left to the program's
  // defaults.
  r.args = {"-matrix", "/dev/stdin", "-original_coordinate", "c.txt"};
  r.shell_prefix = "cat m.txt |";
  program_result result = run_program(r);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_THAT(result.out, ::testing::HasSubstr("There are 16 entries in matrix"));
}

TEST_F(MatrixInput, ALongLineIsReadWhole) {
  // 20,000 cells wide: lines far beyond 64 KiB.
  const int width = 20000;
  std::string zeros, middle = "0";
  for (int i = 0; i < width; ++i) zeros += i ? " 0" : "0";
  for (int i = 1; i < width - 1; ++i) middle += " 0.125";
  middle += " 0";
  write("m.txt", zeros + "\n" + middle + "\n" + zeros + "\n");
  // Column 19997 lies at index 19998 of the line, the last cell before the closing zero. The walk
  // can start there only if the 119,991 bytes of the middle row were read to their end.
  write("c.txt", "0 19997\n");
  program_result result = run_program(
      random_move_run({"-num_of_point", "1", "-num_of_move", "50", "-shift_size", "64"}));
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_THAT(result.out, ::testing::HasSubstr("There are 60000 entries in matrix"));
}

}  // namespace
