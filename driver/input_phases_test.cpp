// The input phases as both drivers run them: their four messages around
// what they read, into the grid or into plain values alike, and the fatal
// stops, among them the one check that differs between the drivers (the
// starts of points that take no move).
#include "driver/input_phases.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/run_messages.h"
#include "driver/run_options.h"

namespace {

namespace fs = std::filesystem;

// A 3 x 4 grid (frame included) with two interior cells, and a start on
// each of them.
constexpr char kMatrix[] = "0 0 0 0\n0 1 2 0\n0 0 0 0\n";
constexpr char kStarts[] = "0 0\n0 1\n";

// Each test reads from a fresh temporary directory, the working directory
// for its duration.
class InputPhases : public testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "input_phases.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    write("m.txt", kMatrix);
    write("c.txt", kStarts);
    run_.matrix = "m.txt";
    run_.coordinate = "c.txt";
    run_.numOfPoint = 2;
    run_.numOfMove = 1;
    run_.shift_size = 10;
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  static void write(const char* name, const std::string& text) { std::ofstream(name) << text; }

  fs::path old_dir_, dir_;
  run_options run_;
  parse_outcome parsed_;
};

const std::string kPhaseMessages = std::string(kMatrixBeginsMessage) + matrix_read_message(12) +
                                   kCoordinatesBeginMessage + kCoordinatesReadMessage;

TEST_F(InputPhases, SayTheirMessagesAroundWhatTheyReadIntoTheGrid) {
  space_t space;
  int64_t width = 0;
  std::vector<int64_t> original_pos;
  testing::internal::CaptureStdout();
  const int fp_jz = matrix_phase(run_, parsed_, nullptr, &space, &width);
  const int fp_co = coordinates_phase(run_, parsed_, shape_of_cells(12, width),
                                      starts_checked::of_moving_points, &original_pos);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kPhaseMessages);
  EXPECT_EQ(width, 4);
  ASSERT_EQ(space.size(), 12u);
  EXPECT_EQ(space[5].fitness, 1);
  EXPECT_EQ(space[6].fitness, 2);
  EXPECT_EQ(original_pos, (std::vector<int64_t>{5, 6}));
  // The files stay open for the driver to close at the end.
  EXPECT_EQ(close(fp_co), 0);
  EXPECT_EQ(close(fp_jz), 0);
}

TEST_F(InputPhases, SayTheSameAroundPlainValues) {
  fitness_values values;
  int64_t width = 0;
  std::vector<int64_t> original_pos;
  testing::internal::CaptureStdout();
  const int fp_jz = matrix_phase(run_, parsed_, nullptr, &values, &width);
  const int fp_co = coordinates_phase(run_, parsed_, shape_of_cells(12, width),
                                      starts_checked::every_start, &original_pos);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kPhaseMessages);
  EXPECT_EQ(width, 4);
  EXPECT_EQ(std::vector<double>(values.begin(), values.end()),
            (std::vector<double>{0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(original_pos, (std::vector<int64_t>{5, 6}));
  close(fp_co);
  close(fp_jz);
}

using InputPhasesDeathTest = InputPhases;

// What stops the coordinates phase, with the line of the fatal stop.
TEST_F(InputPhasesDeathTest, StopOnStartsMissingOrOffTheGridAsTheDriverAsks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The second start lies one column past the row's end, frame included.
  write("off.txt", "0 0\n0 3\n");
  const std::string off_grid =
      "off.txt line 2: start position 0 3 lies outside the grid, whose x runs from -1 to 1 and "
      "y from -1 to 2";
  const struct {
    const char* starts;
    int64_t points;
    int64_t moves;
    starts_checked which;
    std::string stop;  // empty: the phase returns
  } cases[] = {
      {"c.txt", 3, 1, starts_checked::of_moving_points,
       "c.txt holds 2 start positions, but -num_of_point asks for 3"},
      {"c.txt", 3, 0, starts_checked::every_start,
       "c.txt holds 2 start positions, but -num_of_point asks for 3"},
      {"off.txt", 2, 1, starts_checked::of_moving_points, off_grid},
      {"off.txt", 2, 0, starts_checked::every_start, off_grid},
      // random_move never reads the start of a point that does not move.
      {"off.txt", 2, 0, starts_checked::of_moving_points, ""},
      {"off.txt", 1, 1, starts_checked::every_start, ""},
      {"off.txt", -1, 1, starts_checked::every_start, ""},
  };
  for (const auto& c : cases) {
    run_.coordinate = c.starts;
    run_.numOfPoint = c.points;
    run_.numOfMove = c.moves;
    const auto phase = [&] {
      std::vector<int64_t> original_pos;
      close(coordinates_phase(run_, parsed_, {3, 4}, c.which, &original_pos));
    };
    const std::string trace = std::string(c.starts) + " points " + std::to_string(c.points) +
                              " moves " + std::to_string(c.moves);
    if (c.stop.empty()) {
      testing::internal::CaptureStdout();
      phase();
      testing::internal::GetCapturedStdout();
    } else {
      EXPECT_EXIT(phase(), testing::ExitedWithCode(1),
                  "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} " + c.stop + "\n$")
          << trace;
    }
  }
}

TEST_F(InputPhasesDeathTest, StopOnAFileThatDoesNotOpenOrAMatrixThatDoesNotParse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  write("bad.txt", "0 0 0\n0 x 0\n0 0 0\n");
  const struct {
    const char* matrix;
    const char* coordinate;
    const char* stop;
  } cases[] = {
      {"missing.txt", "c.txt", "open missing.txt: No such file or directory"},
      {"", "c.txt", "open : No such file or directory"},
      {"bad.txt", "c.txt", R"(bad.txt line 2 field 2: parsing "x": invalid syntax)"},
      {"m.txt", "missing.txt", "open missing.txt: No such file or directory"},
  };
  for (const auto& c : cases) {
    run_.matrix = c.matrix;
    run_.coordinate = c.coordinate;
    EXPECT_EXIT(
        {
          space_t space;
          int64_t width = 0;
          std::vector<int64_t> original_pos;
          matrix_phase(run_, parsed_, nullptr, &space, &width);
          coordinates_phase(run_, parsed_, shape_of_cells(space.size(), width),
                            starts_checked::every_start, &original_pos);
        },
        testing::ExitedWithCode(1), std::string(" ") + c.stop + "\n$")
        << c.matrix << " " << c.coordinate;
  }
}

}  // namespace
