// random_move_plot as a user runs it: on a real run of random_move, on
// hand-made trajectory files, and on the inputs it must refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_program.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// A 3 by 4 interior in its zero frame, one zero cell inside.
const char kLandscape[] =
    "0 0 0 0 0 0\n"
    "0 1 2 3 4 0\n"
    "0 5 0 6 7 0\n"
    "0 8 9 1 1 0\n"
    "0 0 0 0 0 0\n";

const char kStamp[] = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> values;
  for (double value; in >> value;) values.push_back(value);
  return values;
}

// Width and height from a PNG's header, or 0 and 0 if it is no PNG.
std::pair<uint32_t, uint32_t> png_size(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  const auto word = [&](std::size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
  };
  return {word(16), word(20)};
}

class Plot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(RANDOM_MOVE_PLOT_BINARY).empty()) GTEST_SKIP() << "built without the plot";
    dir_ = make_temp_dir();
    write_text_file(dir_ + "/m.txt", kLandscape);
  }
  void TearDown() override {
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  void write(const std::string& name, const std::string& text) {
    write_text_file(dir_ + "/" + name, text);
  }
  std::string read(const std::string& name) { return read_text_file(dir_ + "/" + name); }

  program_result plot(std::vector<std::string> args) {
    program_run run;
    run.binary = RANDOM_MOVE_PLOT_BINARY;
    run.argv0 = "random_move_plot";
    run.working_directory = dir_;
    run.args = std::move(args);
    return run_program(run);
  }

  std::string dir_;
};

TEST_F(Plot, PicturesARealRun) {
  write("c.txt", "0 0\n2 3\n1 0\n");
  program_run walk;
  walk.binary = RANDOM_MOVE_BINARY;
  walk.working_directory = dir_;
  walk.args = {"-num_of_point", "3",     "-num_of_move",         "200",  "-shift_size", "100",
               "-matrix",       "m.txt", "-original_coordinate", "c.txt"};
  ASSERT_EQ(run_program(walk).exit_status, 0);

  program_result result =
      plot({"-matrix", "m.txt", "-original_coordinate", "c.txt", "-density", "d.txt"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_THAT(result.out, MatchesRegex("walk\\.png: [0-9]+ by [0-9]+ pixels, 3 trajectory files, "
                                       "603 positions\n"));
  const auto [width, height] = png_size(read("walk.png"));
  EXPECT_GT(width, 0u);
  EXPECT_LE(std::max(width, height), 1600u);

  // Every move and every start is counted, and only cells a point may stand
  // on are: the open ones, and the starts.
  const std::vector<double> visits = numbers(read("d.txt"));
  const std::vector<double> fitness = numbers(kLandscape);
  ASSERT_EQ(visits.size(), fitness.size());
  EXPECT_EQ(std::accumulate(visits.begin(), visits.end(), 0.0), 603.0);
  for (std::size_t cell = 0; cell < visits.size(); ++cell) {
    if (fitness[cell] == 0) {
      EXPECT_EQ(visits[cell], 0) << "cell " << cell;
    }
  }
  EXPECT_GE(visits[7], 1);   // the start 0 0
  EXPECT_GE(visits[22], 1);  // 2 3
  EXPECT_GE(visits[13], 1);  // 1 0
}

TEST_F(Plot, FindsTheTrajectoryFilesOfTheWorkingDirectory) {
  write("p0.txt", "0,0\n0,1\n0,1\n");
  write("p2.txt", "2,3\n");
  write("p10.txt", "1,0\r\n1,0");
  write("p01.txt", "bad\n");  // not a name the run writes
  write("q1.txt", "bad\n");
  program_result result = plot({"-matrix", "m.txt", "-density", "d.txt", "-out", "w.png"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_THAT(result.out, StartsWith("w.png: "));
  EXPECT_THAT(result.out, HasSubstr(", 3 trajectory files, 6 positions\n"));
  EXPECT_EQ(read("d.txt"),
            "0 0 0 0 0 0\n"
            "0 1 2 0 0 0\n"
            "0 2 0 0 0 0\n"
            "0 0 0 0 1 0\n"
            "0 0 0 0 0 0\n");
  EXPECT_GT(png_size(read("w.png")).first, 0u);
}

TEST_F(Plot, RefusedInputStopsWithTheFileAndLine) {
  write("p0.txt", "0,0\n");
  write("p1.txt", "0,0\n1;1\n");
  write("p2.txt", "0,0\n9,0\n");
  write("walk.txt", "0,0\n");
  write("c.txt", "0 0\n");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"p0.txt", "p1.txt"},
       "p1.txt line 2: \"1;1\" is not a position \"x,y\" of two decimal integers"},
      {{"p2.txt"},
       "p2.txt line 2: position \"9,0\" lies outside the grid, whose x runs from -1 to 3 and y "
       "from -1 to 4"},
      {{"p0.txt", "nosuch.txt", "p1.txt"}, "open nosuch.txt: No such file or directory"},
      {{"-original_coordinate", "c.txt", "p0.txt", "p1.txt"},
       "p1.txt: c.txt holds no start position for point 1, only 1"},
      {{"-original_coordinate", "c.txt", "walk.txt"},
       "walk.txt: the point of a trajectory file is known from its name pk.txt, so c.txt cannot "
       "give its start"},
      {{"-out", "no/such/dir/w.png", "p0.txt"},
       "open no/such/dir/w.png: No such file or directory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-matrix", "m.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.back());
    program_result result = plot(args);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(result.err, MatchesRegex(std::string(kStamp) + ".*\n"));
    EXPECT_THAT(result.err, HasSubstr(c.message + "\n"));
    EXPECT_EQ(result.out, "");
  }
  program_result result = plot({"-matrix", "nosuch.txt"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_THAT(result.err, HasSubstr("open nosuch.txt: No such file or directory\n"));
}

TEST_F(Plot, OptionsReadAsRandomMovesDo) {
  program_result help = plot({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.err,
            "Usage of random_move_plot:\n"
            "  -density string\n"
            "    \twrites the visits of every cell there, in the fitness matrix format.\n"
            "  -matrix string\n"
            "    \tinput fitness matrix of the run (required).\n"
            "  -original_coordinate string\n"
            "    \toriginal coordinates of moving points; adds point k's start cell to pk.txt.\n"
            "  -out string\n"
            "    \toutput picture, a PNG file. (default \"walk.png\")\n"
            "  -paths int\n"
            "    \tnumber of trajectories drawn as paths. (default 20)\n"
            "  -size int\n"
            "    \tlonger side of the picture in pixels, at most. (default 1600)\n");

  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "flag is required: -matrix"},
      {{"-matrix", "m.txt", "-foo"}, "flag provided but not defined: -foo"},
      {{"-matrix", "m.txt", "-size", "50"},
       "invalid value \"50\" for flag -size: must lie from 100 to 10000"},
      {{"-matrix", "m.txt", "-paths=-1"},
       "invalid value \"-1\" for flag -paths: must not be negative"},
      {{"-matrix", "m.txt", "-paths", "x"}, "invalid value \"x\" for flag -paths: parse error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    program_result result = plot(c.args);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_THAT(result.err, StartsWith(c.message + "\nUsage of random_move_plot:\n"));
  }
}

}  // namespace
