// random_move_density -exact and -final through the built binary: the
// exact files add up as the walk's law says, are the same bytes on any
// number of threads, in text that reads back to the very doubles of the
// .npy; -final when sampling is the points' last cells, repeated by the
// seed; the options that do not go together are refused, and a run that
// fails or is stopped leaves neither output behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/npy_values.h"
#include "e2e/program_folder.h"
#include "e2e/run_program.h"
#include "e2e/trajectory_check.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every value of a text values file, parsed to the double it names, and
// whether every field was one.
std::vector<double> text_values(const std::string& text, int64_t columns) {
  std::vector<double> values;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "the last line ends in a line feed";
    if (end == std::string::npos) break;
    const std::string_view line(text.data() + at, end - at);
    int64_t fields = 0;
    std::size_t from = 0;
    for (;;) {
      const std::size_t space = line.find(' ', from);
      const std::string_view field = line.substr(from, space - from);
      double value = 0;
      const auto [next, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      EXPECT_TRUE(error == std::errc() && next == field.data() + field.size()) << field;
      values.push_back(value);
      ++fields;
      if (space == std::string_view::npos) break;
      from = space + 1;
    }
    EXPECT_EQ(fields, columns);
    at = end + 1;
  }
  return values;
}

double sum_of(const std::vector<double>& values) {
  double sum = 0;
  for (const double v : values) sum += v;
  return sum;
}

// A landscape of 150 x 600 cells inside the frame, some of them 0, and 40
// starts spread over it, one of them on a zero cell: large enough that the
// exact engine works in many tiles on many threads.
class DensityExact : public ProgramFolder {
 protected:
  static constexpr int64_t kRows = 152, kColumns = 602, kPoints = 40;

  void SetUp() override {
    ProgramFolder::SetUp();
    std::mt19937_64 draw(8);
    std::vector<double> fitness(static_cast<std::size_t>(kRows * kColumns), 0);
    std::string text;
    for (int64_t r = 0; r < kRows; ++r) {
      for (int64_t c = 0; c < kColumns; ++c) {
        const bool frame = r == 0 || c == 0 || r == kRows - 1 || c == kColumns - 1;
        const uint64_t v = draw() % 1000;
        const double value = frame || v < 30 ? 0 : static_cast<double>(v) / 8;
        fitness[static_cast<std::size_t>(r * kColumns + c)] = value;
        char field[32];
        const auto end = std::to_chars(field, field + sizeof field, value).ptr;
        if (c > 0) text.push_back(' ');
        text.append(field, end);
      }
      text += "\n";
    }
    write("m.txt", text);
    std::string starts;
    for (int64_t k = 0; k < kPoints; ++k) {
      int64_t x = static_cast<int64_t>(draw() % (kRows - 2));
      int64_t y = static_cast<int64_t>(draw() % (kColumns - 2));
      if (k == 5) {
        // A zero cell, whose point never moves.
        while (fitness[static_cast<std::size_t>((x + 1) * kColumns + y + 1)] != 0)
          ++y %= kColumns - 2;
        zero_start_ = (x + 1) * kColumns + y + 1;
      }
      starts += std::to_string(x) + " " + std::to_string(y) + "\n";
    }
    write("c.txt", starts);
  }

  program_result density(std::vector<std::string> extra, const std::string& shell_prefix = "") {
    program_run r;
    r.binary = RANDOM_MOVE_DENSITY_BINARY;
    r.working_directory = dir_;
    r.shell_prefix = shell_prefix;
    r.args = {"-matrix",     "m.txt",         "-original_coordinate",
              "c.txt",       "-num_of_point", std::to_string(kPoints),
              "-shift_size", "1000"};
    r.args.insert(r.args.end(), extra.begin(), extra.end());
    return run_program(r);
  }

  std::string read(const std::string& name) { return read_text_file(dir_ + "/" + name); }

  int64_t zero_start_ = -1;
};

TEST_F(DensityExact, FilesAddUpAndAreTheSameBytesOnAnyThreads) {
  constexpr int64_t kMoves = 300;
  std::string npy_visits, npy_final, text_visits, text_final;
  for (const char* threads : {"1", "2", "15"}) {
    const program_result npy = density({"-num_of_move", std::to_string(kMoves), "-exact", "-out",
                                        "v.npy", "-final", "f.npy", "-threads", threads});
    ASSERT_EQ(npy.exit_status, 0) << npy.err;
    EXPECT_EQ(npy.err, "");
    EXPECT_THAT(npy.out, StartsWith("\nStart reading matrix...\n"));
    static const std::regex summary(
        R"(\nRun complete!\nv\.npy: 152 x 602 cells, 40 points x 300 moves, exact, [0-9.]+e\+[0-9]+ cell-moves/s\n$)");
    EXPECT_TRUE(std::regex_search(npy.out, summary)) << npy.out;
    const program_result text = density({"-num_of_move", std::to_string(kMoves), "-exact=true",
                                         "-out", "v.txt", "-final", "f.txt", "-threads", threads});
    ASSERT_EQ(text.exit_status, 0) << text.err;
    if (npy_visits.empty()) {
      npy_visits = read("v.npy");
      npy_final = read("f.npy");
      text_visits = read("v.txt");
      text_final = read("f.txt");
    } else {
      EXPECT_EQ(read("v.npy"), npy_visits) << threads << " threads";
      EXPECT_EQ(read("f.npy"), npy_final) << threads << " threads";
      EXPECT_EQ(read("v.txt"), text_visits) << threads << " threads";
      EXPECT_EQ(read("f.txt"), text_final) << threads << " threads";
    }
  }
  const std::vector<double> visits = npy_values<double>(npy_visits, "<f8", kRows, kColumns);
  const std::vector<double> final_points = npy_values<double>(npy_final, "<f8", kRows, kColumns);
  // The text reads back to the same doubles, bit for bit.
  const std::vector<double> text_v = text_values(text_visits, kColumns);
  const std::vector<double> text_f = text_values(text_final, kColumns);
  ASSERT_EQ(text_v.size(), visits.size());
  ASSERT_EQ(text_f.size(), final_points.size());
  for (std::size_t k = 0; k < visits.size(); ++k) {
    ASSERT_EQ(std::memcmp(&text_v[k], &visits[k], 8), 0) << k << ": " << visits[k];
    ASSERT_EQ(std::memcmp(&text_f[k], &final_points[k], 8), 0) << k << ": " << final_points[k];
  }
  // Points x (moves + 1) visits and the points after the last move, to a
  // few units of rounding a move; the point on the zero cell stays.
  const double expected_visits = static_cast<double>(kPoints * (kMoves + 1));
  EXPECT_NEAR(sum_of(visits), expected_visits, expected_visits * 1e-12);
  EXPECT_NEAR(sum_of(final_points), static_cast<double>(kPoints), kPoints * 1e-12);
  EXPECT_GE(visits[static_cast<std::size_t>(zero_start_)], kMoves + 1.0);
  EXPECT_GE(final_points[static_cast<std::size_t>(zero_start_)], 1.0);
  for (int64_t c = 0; c < kColumns; ++c) EXPECT_EQ(visits[static_cast<std::size_t>(c)], 0);
}

TEST_F(DensityExact, FinalCountsWhenSamplingArePointsRepeatedByTheSeed) {
  const std::vector<std::string> walk = {"-num_of_move", "2000", "-seed", "41", "-out", "v.npy"};
  std::vector<std::string> alone = walk;
  ASSERT_EQ(density(alone).exit_status, 0);
  const std::string visits_alone = read("v.npy");
  std::string final_counts;
  for (const char* threads : {"1", "2", "15"}) {
    std::vector<std::string> args = walk;
    args.insert(args.end(), {"-final", "f.npy", "-threads", threads});
    const program_result result = density(args);
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr(", -seed 41, "));
    // The visits are the same with -final as without.
    EXPECT_EQ(read("v.npy"), visits_alone) << threads << " threads";
    if (final_counts.empty()) final_counts = read("f.npy");
    EXPECT_EQ(read("f.npy"), final_counts) << threads << " threads";
  }
  const std::vector<uint64_t> counts = npy_values<uint64_t>(final_counts, "<u8", kRows, kColumns);
  const std::vector<uint64_t> visits = npy_values<uint64_t>(visits_alone, "<u8", kRows, kColumns);
  uint64_t points = 0;
  for (std::size_t k = 0; k < counts.size(); ++k) {
    points += counts[k];
    // A point's last cell is one of its visits.
    if (counts[k] > 0) {
      EXPECT_GT(visits[k], 0u) << k;
    }
  }
  EXPECT_EQ(points, static_cast<uint64_t>(kPoints));
  EXPECT_GE(counts[static_cast<std::size_t>(zero_start_)], 1u);
  // As text, the same counts; with no moves, the starts.
  ASSERT_EQ(density({"-num_of_move", "2000", "-seed", "41", "-out", "v.txt", "-final", "f.txt"})
                .exit_status,
            0);
  const std::vector<double> text = text_values(read("f.txt"), kColumns);
  ASSERT_EQ(text.size(), counts.size());
  for (std::size_t k = 0; k < counts.size(); ++k) EXPECT_EQ(text[k], counts[k]) << k;
  ASSERT_EQ(density({"-num_of_move", "0", "-out", "v.npy", "-final", "f.npy"}).exit_status, 0);
  EXPECT_EQ(read("f.npy"), read("v.npy"));
}

TEST_F(DensityExact, RefusesWhatDoesNotGoTogetherAndLeavesNothing) {
  struct refusal {
    std::vector<std::string> args;
    int status;
    std::string err;  // what standard error starts with (after the time for a fatal stop)
  };
  const refusal cases[] = {
      {{"-num_of_move", "5", "-exact", "-seed", "3", "-out", "v.npy"},
       2,
       "flag -seed does not go with -exact: the exact answer draws nothing to seed\nUsage of "},
      {{"-num_of_move", "5", "-seed", "3", "-exact", "-out", "v.npy"},
       2,
       "flag -seed does not go with -exact"},
      {{"-num_of_move", "5", "-exact=yes", "-out", "v.npy"},
       2,
       "invalid boolean value \"yes\" for -exact: parse error\nUsage of "},
      {{"-num_of_move", "5", "-out", "v.npy", "-final="},
       2,
       "invalid value \"\" for flag -final: the final counts need a file\nUsage of "},
      {{"-num_of_move", "5", "-exact", "-out", "v.npy", "-final", "v.npy"},
       1,
       "-final v.npy is the same file as -out"},
      {{"-num_of_move", "5", "-exact", "-out", "v.npy", "-final", "c.txt"},
       1,
       "-final c.txt is the same file as -original_coordinate"},
      {{"-num_of_move", "5", "-exact", "-out", "v.npy", "-final", "no/f.npy"},
       1,
       "create no/f.npy: No such file or directory\n"},
      {{"-num_of_move", "5", "-out", "v.npy", "-final", "/dev/full"},
       1,
       "write /dev/full: No space left on device\n"},
  };
  const std::set<std::string> before = names_in(dir_);
  for (const refusal& c : cases) {
    const program_result result = density(c.args);
    EXPECT_EQ(result.exit_status, c.status) << c.err;
    std::string err = result.err;
    if (c.status == 1 && err.size() > 20) err = err.substr(20);  // "YYYY/MM/DD HH:MM:SS "
    EXPECT_THAT(err, StartsWith(c.err));
    EXPECT_EQ(result.out, "") << c.err;
    EXPECT_EQ(names_in(dir_), before) << c.err;
  }
}

TEST_F(DensityExact, AFailedOrStoppedRunLeavesNeitherOutput) {
  const std::set<std::string> before = names_in(dir_);
  // -out fits a file size limit of 1 MiB, -final (text) does not.
  const program_result failed = density(
      {"-num_of_move", "100", "-exact", "-out", "v.npy", "-final", "f.txt"}, "ulimit -f 2048;");
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_THAT(failed.err, HasSubstr("write f.txt: File too large"));
  EXPECT_EQ(names_in(dir_), before);
  // So long that only the signal ends it.
  for (const char* mode : {"-exact", "-seed=1"}) {
    program_run r;
    r.binary = "/usr/bin/timeout";
    r.working_directory = dir_;
    r.args = {"--preserve-status",
              "-s",
              "INT",
              "0.5",
              RANDOM_MOVE_DENSITY_BINARY,
              "-matrix",
              "m.txt",
              "-original_coordinate",
              "c.txt",
              "-num_of_point",
              "40",
              "-num_of_move",
              "0x7fff_ffff",
              "-shift_size",
              "1000",
              mode,
              "-out",
              "v.npy",
              "-final",
              "f.npy"};
    const program_result stopped = run_program(r);
    EXPECT_EQ(stopped.exit_status, 128 + SIGINT) << mode;
    EXPECT_EQ(names_in(dir_), before) << mode;
  }
}

}  // namespace
