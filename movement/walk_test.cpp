#include "movement/walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "movement/probabilities.h"
#include "movement/progress.h"
#include "movement/shift_table.h"

namespace {

namespace fs = std::filesystem;

// Each test walks in a fresh temporary directory, the working directory for
// its duration, and removes it after.
class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "walk_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  fs::path old_dir_, dir_;
};

// A landscape from its interior rows, with the zero frame put around it and
// the probabilities filled in.
struct landscape {
  space_t space;
  int64_t colum = 0;
};

landscape framed(const std::vector<std::vector<double>>& interior) {
  landscape l;
  const std::size_t width = interior.at(0).size() + 2;
  l.colum = static_cast<int64_t>(width);
  l.space.resize(width * (interior.size() + 2));
  for (std::size_t x = 0; x < interior.size(); ++x) {
    for (std::size_t y = 0; y < interior[x].size(); ++y) {
      l.space[(x + 1) * width + y + 1].fitness = interior[x][y];
    }
  }
  EXPECT_TRUE(initialize_probabilities(l.space, l.colum, "m.txt").is_ok());
  return l;
}

int64_t index_of(const landscape& l, int64_t x, int64_t y) { return (x + 1) * l.colum + y + 1; }

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "p<ids>", built by appending (GCC 12 warns falsely on "p" + string).
std::string point_name(int64_t ids) {
  std::string name = "p";
  name += std::to_string(ids);
  return name;
}

// Parses "x,y\n" lines strictly: decimal integers, a leading '-' at most.
bool parse_line(std::string_view line, int64_t* x, int64_t* y) {
  const auto comma = line.find(',');
  if (comma == std::string_view::npos) return false;
  auto whole = [](std::string_view field, int64_t* out) {
    if (field.empty() || field[0] == '+') return false;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), *out);
    return error == std::errc() && end == field.data() + field.size();
  };
  return whole(line.substr(0, comma), x) && whole(line.substr(comma + 1), y);
}

// The positions of a trajectory file, as cell indices.
std::vector<int64_t> trajectory(const landscape& l, int64_t ids) {
  const std::string text = read_whole(point_name(ids) + ".txt");
  std::vector<int64_t> cells;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto end = text.find('\n', begin);
    EXPECT_NE(end, std::string::npos) << "unterminated last line in p" << ids;
    if (end == std::string::npos) break;
    int64_t x = 0, y = 0;
    EXPECT_TRUE(parse_line(std::string_view(text).substr(begin, end - begin), &x, &y))
        << "p" << ids << ": " << text.substr(begin, end - begin);
    cells.push_back(index_of(l, x, y));
    begin = end + 1;
  }
  return cells;
}

// How many of a cell's slots hold direction d.
int64_t slots_of(const shift_table& table, int d, int64_t shift_size) {
  const int64_t begin = d == 1 ? 0 : table.ends[d - 2];
  int64_t count = table.ends[d - 1] - begin;
  if (d == kStay) count += shift_size - table.ends[8];
  return count;
}

// The direction whose offset leads from one cell to the next, or 0.
int direction_between(int64_t from, int64_t to, int64_t w) {
  for (int d = 1; d <= 9; ++d) {
    if (from + direction_offset(d, w) == to) return d;
  }
  return 0;
}

// Checks every step of a trajectory and adds each step's direction to
// `taken` and every direction's chance at that step to `expected`.
struct law_tally {
  std::array<double, 10> taken{}, expected{}, variance{};
};

void check_trajectory(const landscape& l, int64_t start, const std::vector<int64_t>& cells,
                      int64_t shift_size, law_tally* tally, const std::string& what) {
  int64_t at = start;
  for (std::size_t m = 0; m < cells.size(); ++m) {
    const int64_t to = cells[m];
    const int d = direction_between(at, to, l.colum);
    ASSERT_NE(d, 0) << what << " move " << m << ": " << at << " -> " << to << " is no king move";
    const shift_table table = build_shift_table(l.space[at], shift_size);
    ASSERT_GT(slots_of(table, d, shift_size), 0)
        << what << " move " << m << ": direction " << d << " has no slot at cell " << at;
    if (d != kStay) {
      ASSERT_NE(l.space[to].fitness, 0) << what << " stepped onto a zero cell";
    }
    if (tally != nullptr) {
      tally->taken[d] += 1;
      for (int k = 1; k <= 9; ++k) {
        const double share =
            static_cast<double>(slots_of(table, k, shift_size)) / static_cast<double>(shift_size);
        tally->expected[k] += share;
        tally->variance[k] += share * (1 - share);
      }
    }
    at = to;
  }
}

walk_options options_for(const landscape& l, int64_t points, int64_t moves, int64_t shift_size) {
  walk_options options;
  options.num_of_point = points;
  options.num_of_move = moves;
  options.shift_size = shift_size;
  options.colum = l.colum;
  return options;
}

const std::vector<std::vector<double>> kHills = {
    {1, 2, 3, 0, 5},
    {0.5, 8, 0, 2, 1},
    {3, 1e-3, 7, 4, 9},
    {2, 6, 1, 0.25, 3},
};

TEST_F(WalkTest, EveryStepIsAllowedByItsCellsTable) {
  const landscape l = framed(kHills);
  for (int64_t shift_size :
       {int64_t{1}, int64_t{7}, int64_t{100}, std::numeric_limits<int64_t>::max()}) {
    std::vector<int64_t> starts;
    for (int64_t p = 0; p < 40; ++p) starts.push_back(index_of(l, p % 4, p % 5));
    move_points(l.space, starts, options_for(l, 40, 300, shift_size));
    for (int64_t p = 0; p < 40; ++p) {
      const std::vector<int64_t> cells = trajectory(l, p);
      ASSERT_EQ(cells.size(), 300u) << "p" << p;
      check_trajectory(l, starts[p], cells, shift_size, nullptr,
                       point_name(p) + " shift_size " + std::to_string(shift_size));
      if (HasFatalFailure()) return;
    }
  }
}

// Without side columns of zeros, a step past a row end goes on to the next
// row, as the flat index arithmetic says, and the written coordinates follow
// the index there too.
TEST_F(WalkTest, StepsAcrossARowEndFollowTheFlatIndex) {
  landscape l;
  l.colum = 3;
  for (double f : {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}) l.space.push_back(dot_t{f});
  ASSERT_TRUE(initialize_probabilities(l.space, l.colum, "m.txt").is_ok());
  const std::vector<int64_t> starts = {5, 6, 7};
  move_points(l.space, starts, options_for(l, 3, 2000, 1000));
  bool crossed = false;
  for (int64_t p = 0; p < 3; ++p) {
    const std::vector<int64_t> cells = trajectory(l, p);
    ASSERT_EQ(cells.size(), 2000u);
    check_trajectory(l, starts[p], cells, 1000, nullptr, point_name(p));
    if (HasFatalFailure()) return;
    for (std::size_t m = 1; m < cells.size(); ++m) {
      const int64_t from = cells[m - 1] % 3, to = cells[m] % 3;
      crossed = crossed || (from == 0 && to == 2) || (from == 2 && to == 0);
    }
  }
  EXPECT_TRUE(crossed) << "no walk stepped across a row end";
}

// Over many moves each direction is taken as often as its share of slots
// says, summed over the cells the points passed: within 5 standard
// deviations, and with a fixed number of moves the test is far from its
// bound unless the draw is wrong.
TEST_F(WalkTest, DirectionsFollowTheirTableShares) {
  const landscape l = framed({{1, 2, 3}, {4, 5, 6}, {7, 8, 9.5}});
  for (int64_t shift_size : {10, 997}) {
    const int64_t points = 4, moves = 50000;
    std::vector<int64_t> starts(points, index_of(l, 1, 1));
    move_points(l.space, starts, options_for(l, points, moves, shift_size));
    law_tally tally;
    for (int64_t p = 0; p < points; ++p) {
      const std::vector<int64_t> cells = trajectory(l, p);
      ASSERT_EQ(cells.size(), static_cast<std::size_t>(moves));
      check_trajectory(l, starts[p], cells, shift_size, &tally, point_name(p));
      if (HasFatalFailure()) return;
    }
    for (int d = 1; d <= 9; ++d) {
      EXPECT_NEAR(tally.taken[d], tally.expected[d], 5 * std::sqrt(tally.variance[d]) + 1)
          << "direction " << d << ", shift_size " << shift_size;
    }
  }
}

TEST_F(WalkTest, PointOnAZeroCellRepeatsItsStart) {
  const landscape l = framed({{1, 0, 1}, {1, 1, 1}});
  const std::vector<int64_t> starts = {index_of(l, 0, 1), 0};
  move_points(l.space, starts, options_for(l, 2, 5, 10));
  EXPECT_EQ(read_whole("p0.txt"), "0,1\n0,1\n0,1\n0,1\n0,1\n");
  EXPECT_EQ(read_whole("p1.txt"), "-1,-1\n-1,-1\n-1,-1\n-1,-1\n-1,-1\n");
}

TEST_F(WalkTest, NoMovesLeavesEmptyFilesAndNeverReadsTheStart) {
  const landscape l = framed({{1}});
  // Start indices far outside the grid: with no moves they are never used.
  const std::vector<int64_t> starts = {-5, int64_t{1} << 60, 4};
  for (int64_t moves : {0, -3}) {
    move_points(l.space, starts, options_for(l, 3, moves, 0));
    for (const char* name : {"p0.txt", "p1.txt", "p2.txt"}) {
      ASSERT_TRUE(fs::exists(name)) << name;
      EXPECT_EQ(fs::file_size(name), 0u) << name;
    }
  }
}

TEST_F(WalkTest, NoPointsCreatesNoFile) {
  const landscape l = framed({{1}});
  move_points(l.space, {}, options_for(l, 0, 10, 10));
  move_points(l.space, {}, options_for(l, -2, 10, 10));
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

// Each process of a run spread over N walks the points first, first + N,
// ...: together they walk every point once, each writing only its own files.
TEST_F(WalkTest, ProcessesWalkTheirShareOfThePoints) {
  const landscape l = framed({{1, 2}, {3, 4}});
  struct shape {
    int64_t points, processes;
  };
  for (const shape s : {shape{7, 3}, shape{2, 4}, shape{5, 1}, shape{4, 4}}) {
    const std::vector<int64_t> starts(static_cast<std::size_t>(s.points), index_of(l, 1, 1));
    int64_t walked = 0;
    for (int64_t first = 0; first < s.processes; ++first) {
      walk_options options = options_for(l, s.points, 3, 10);
      options.first_point = first;
      options.point_stride = s.processes;
      walked += points_of_share(options);
      move_points(l.space, starts, options);
      for (int64_t p = 0; p < s.points; ++p) {
        const bool mine = p % s.processes == first;
        EXPECT_EQ(fs::exists(point_name(p) + ".txt"), mine)
            << "point " << p << ", process " << first << " of " << s.processes;
        if (mine) {
          EXPECT_EQ(trajectory(l, p).size(), 3u);
        }
        fs::remove(point_name(p) + ".txt");
      }
    }
    EXPECT_EQ(walked, s.points) << s.points << " points on " << s.processes << " processes";
  }
}

TEST_F(WalkTest, RerunTruncatesItsFilesAndLeavesHigherNumbers) {
  const landscape l = framed({{1, 1}});
  std::ofstream("p0.txt") << std::string(1000, 'x');
  std::ofstream("p7.txt") << "kept\n";
  move_points(l.space, {index_of(l, 0, 0)}, options_for(l, 1, 3, 4));
  EXPECT_EQ(trajectory(l, 0).size(), 3u);
  EXPECT_EQ(read_whole("p7.txt"), "kept\n");
}

TEST_F(WalkTest, NewFileModeIsReadWriteLessTheMask) {
  const landscape l = framed({{1}});
  const mode_t old_mask = umask(027);
  move_points(l.space, {0}, options_for(l, 1, 1, 1));
  umask(old_mask);
  struct stat info;
  ASSERT_EQ(stat("p0.txt", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

using WalkDeathTest = WalkTest;

TEST_F(WalkDeathTest, FileThatCannotBeCreatedAbortsTheRun) {
  const landscape l = framed({{1}});
  fs::create_directory("p1.txt");
  EXPECT_EXIT(move_points(l.space, {0, 0, 0}, options_for(l, 3, 2, 1)),
              ::testing::ExitedWithCode(2), "^panic: open p1.txt: Is a directory\n");
}

TEST_F(WalkDeathTest, FailedWriteAbortsTheRun) {
  const landscape l = framed({{1}});
  fs::create_symlink("/dev/full", "p0.txt");
  EXPECT_EXIT(move_points(l.space, {0}, options_for(l, 1, 2, 1)), ::testing::ExitedWithCode(2),
              "^panic: write p0.txt: No space left on device\n");
}

void walk_past_the_file_size_limit(const landscape& l) {
  signal(SIGXFSZ, SIG_IGN);
  // The limit holds for the captured standard error too: room for the
  // report.
  const rlimit limit = {4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  move_points(l.space, {0}, options_for(l, 1, 1000, 1));
}

TEST_F(WalkDeathTest, FileTooLargeAbortsAfterTheLinesThatFit) {
  const landscape l = framed({{1}});
  EXPECT_EXIT(walk_past_the_file_size_limit(l), ::testing::ExitedWithCode(2),
              "^panic: write p0.txt: File too large\n");
  // "-1,-1\n" is 6 bytes: 682 whole lines fit; the 4 bytes of the short
  // write after them are taken back, so that no cut line reads as a move.
  std::string fitted;
  for (int k = 0; k < 682; ++k) fitted += "-1,-1\n";
  EXPECT_EQ(read_whole("p0.txt"), fitted);
}

TEST(Progress, TextNamesPointsRateAndTimeLeft) {
  progress_counts counts;
  counts.points_finished = 3;
  counts.points_total = 15;
  counts.moves_done = 6e6;
  counts.moves_total = 15e6;
  counts.seconds = 2;
  EXPECT_EQ(progress_text(counts), "3 of 15 points done, 3.00 M moves/s, 0:00:03 left");
  counts.moves_done = 0;
  counts.seconds = 0;
  EXPECT_EQ(progress_text(counts), "3 of 15 points done, 0 moves/s, ? left");
  counts.moves_done = 15e6;
  counts.moves_total = 15e6;
  counts.seconds = 7200;
  EXPECT_EQ(progress_text(counts), "3 of 15 points done, 2.1 k moves/s, 0:00:00 left");
  counts.points_finished = 0;
  counts.points_total = 1;
  EXPECT_EQ(progress_text(counts), "0 of 1 point done, 2.1 k moves/s, 0:00:00 left");
}

TEST_F(WalkTest, ProgressLineIsErasedAndOnlyDrawnWhenAsked) {
  const landscape l = framed(kHills);
  walk_options options = options_for(l, 3, 60000, 50);
  const std::vector<int64_t> starts(3, index_of(l, 2, 2));
  ::testing::internal::CaptureStderr();
  move_points(l.space, starts, options);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  options.show_progress = true;
  ::testing::internal::CaptureStderr();
  move_points(l.space, starts, options);
  const std::string drawn = ::testing::internal::GetCapturedStderr();
  // The cursor is saved first, every redraw restores it and clears the
  // line, and the last clear is the end: the cursor ends where it began.
  const std::string save =
                        "\x1b"
                        "7",
                    clear =
                        "\x1b"
                        "8"
                        "\x1b[K";
  ASSERT_GE(drawn.size(), save.size() + clear.size());
  EXPECT_EQ(drawn.substr(0, save.size() + clear.size()), save + clear);
  EXPECT_EQ(drawn.substr(drawn.size() - clear.size()), clear);
  EXPECT_EQ(drawn.find_first_of("\r\n"), std::string::npos);
  EXPECT_THAT(drawn, ::testing::AnyOf(::testing::Eq(save + clear),
                                      ::testing::HasSubstr("of 3 points done")));
}

}  // namespace
