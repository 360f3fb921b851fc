// random_move_density's walk with fates through the built binary: -patches
// and -mortality read beside the landscape, -deaths and -connectivity
// written complete or not at all, an all-zero mortality file the run
// without one, the same bytes on any number of threads with -seed, and the
// refusals of bad layers and options before anything is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/program_folder.h"
#include "e2e/run_program.h"
#include "e2e/trajectory_check.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Patch ids on the landscape's grid of 6 rows by 7 columns, where 0 means no patch. Ids 1 to 5
// cover from one cell (5) to three (1 and 2), so a walk can leave one patch and arrive in another,
// which is what a link needs.
const char kPatches[] =
    "0 0 0 0 0 0 0\n"
    "0 1 1 0 2 2 0\n"
    "0 1 0 0 0 2 0\n"
    "0 0 0 3 0 0 0\n"
    "0 4 4 3 0 5 0\n"
    "0 0 0 0 0 0 0\n";
// Chances of death in [0, 1], cell for cell on the same 6 by 7 grid. Cells with 0 lie among the
// others, so a point's risk depends on where its walk goes.
const char kMortality[] =
    "0 0 0 0 0 0 0\n"
    "0 0 0.01 0.02 0 0 0\n"
    "0 0.1 0 0.05 0.01 0 0\n"
    "0 0 0.03 0 0 0.2 0\n"
    "0 0 0 0.5 0 0 0\n"
    "0 0 0 0 0 0 0\n";
// Same shape as the landscape, since a layer with another number of lines is refused before the
// run.
const char kZeros[] =
    "0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n";

// Reads whole numbers split by blanks or line ends and stops at the first token that is not one;
// "0 2\n1 0\n" gives 3 and empty text gives 0. It therefore fits the .txt outputs of sampled
// walks, not .npy files or the fractions of -exact.
uint64_t sum_of_counts(const std::string& text) {
  std::istringstream in(text);
  uint64_t sum = 0, value = 0;
  while (in >> value) sum += value;
  return sum;
}

class Fates : public ProgramFolder {
 protected:
  void SetUp() override {
    ProgramFolder::SetUp();
    write("m.txt", kSmallLandscape);
    // Eight starts, as many as density() asks for with -num_of_point.
    write("c.txt", "0 0\n3 4\n2 1\n1 1\n0 4\n2 2\n0 1\n3 0\n");
    write("p.txt", kPatches);
    write("mo.txt", kMortality);
    write("zeros.txt", kZeros);
  }

  // Runs the sampled walk with a fixed study and seed, so two calls differ only by what extra
  // adds. That makes byte comparisons between their files meaningful.
  program_result density(const std::vector<std::string>& extra) {
    program_run r;
    r.binary = RANDOM_MOVE_DENSITY_BINARY;
    r.working_directory = dir_;
    r.args = {"-matrix",      "m.txt", "-original_coordinate", "c.txt", "-num_of_point", "8",
              "-num_of_move", "400",   "-shift_size",          "100",   "-seed",         "4242"};
    r.args.insert(r.args.end(), extra.begin(), extra.end());
    return run_program(r);
  }

  std::string read(const std::string& name) { return read_text_file(dir_ + "/" + name); }
};

TEST_F(Fates, WritesDeathsLinksAndTheSurvivorsOfOneWalk) {
  const program_result plain = density({"-out", "plain.txt"});
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  const program_result zero = density({"-out", "zero.txt", "-mortality", "zeros.txt", "-patches",
                                       "p.txt", "-deaths", "zd.txt", "-connectivity", "z.csv"});
  ASSERT_EQ(zero.exit_status, 0) << zero.err;
  // A zero chance must leave the walk itself untouched: if testing for death shifted the random
  // draws behind the moves, these bytes would differ.
  EXPECT_EQ(read("zero.txt"), read("plain.txt"));
  EXPECT_EQ(sum_of_counts(read("zd.txt")), 0u);
  EXPECT_THAT(zero.out,
              HasSubstr("-mortality zeros.txt: 8 of 8 points alive after the last move\n"));

  const program_result run = density({"-out", "v.npy", "-mortality", "mo.txt", "-patches", "p.txt",
                                      "-deaths", "d.txt", "-connectivity", "l.csv"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::smatch match;
  // The pattern ends in a line end and $, so the survivors' line has to close the output. The
  // group takes digits only, which keeps the conversion below from failing on other text.
  ASSERT_TRUE(std::regex_search(run.out, match,
                                std::regex("-mortality mo.txt: (\\d+) of 8 points alive after "
                                           "the last move\n$")))
      << run.out;
  const uint64_t alive = std::stoull(match[1]);
  // A point either dies once or survives, so the two counts make up the 8 starts. A death counted
  // twice or lost would break the sum.
  EXPECT_EQ(sum_of_counts(read("d.txt")) + alive, 8u);
  EXPECT_LT(alive, 8u);  // with these chances and 400 moves, some die
  const std::string csv = read("l.csv");
  EXPECT_THAT(csv, StartsWith("source,destination,started,reached,share,share_low,share_high,"
                              "arrival_mean,arrival_median,arrival_p10,arrival_p90\n"));
  // Every row's pair is ordered and its counts hold together.
  std::istringstream lines(csv.substr(csv.find('\n') + 1));
  std::string line;
  // Sorts below any pair of real ids, so the first row passes the order check.
  std::pair<long, long> last{-1, -1};
  int rows = 0;
  while (std::getline(lines, line)) {
    long source = 0, destination = 0, started = 0, reached = 0;
    // Only the first four of the eleven columns are parsed; the shares and arrival times are left
    // to the byte comparison below.
    ASSERT_EQ(
        std::sscanf(line.c_str(), "%ld,%ld,%ld,%ld", &source, &destination, &started, &reached), 4)
        << line;
    EXPECT_NE(source, destination);
    // Strictly less, by source and then destination: (1,2), (1,3), (2,1) passes, while a repeated
    // pair fails.
    EXPECT_LT(last, std::make_pair(source, destination));
    last = {source, destination};
    EXPECT_LE(reached, started);
    // A pair that no point linked gets no row, so a listed one has at least one arrival.
    EXPECT_GE(reached, 1);
    ++rows;
  }
  // Without this a file holding just the header would pass, as the loop would check nothing.
  EXPECT_GT(rows, 0);

  // The same bytes on other thread counts.
  for (const char* threads : {"1", "3"}) {
    // Writes under new names, so the first run's files stay in place to compare with.
    const program_result again =
        density({"-out", "w.npy", "-mortality", "mo.txt", "-patches", "p.txt", "-deaths", "e.txt",
                 "-connectivity", "k.csv", "-threads", threads});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(read("w.npy"), read("v.npy"));
    EXPECT_EQ(read("e.txt"), read("d.txt"));
    EXPECT_EQ(read("k.csv"), csv);
  }
}

// The counterpart of sum_of_counts for -exact, whose deaths and final points are expected numbers
// with fractions.
double sum_of_values(const std::string& text) {
  std::istringstream in(text);
  double sum = 0, value = 0;
  while (in >> value) sum += value;
  return sum;
}

TEST_F(Fates, ExactDeathsAndSurvivorsAddUpToThePoints) {
  program_run r;
  r.binary = RANDOM_MOVE_DENSITY_BINARY;
  r.working_directory = dir_;
  // No -seed here: -exact computes expectations instead of sampling walks, so runs can be compared
  // byte for byte without one. Each run below starts again from this list, or the options of the
  // run before would pile up.
  const std::vector<std::string> study = {
      "-matrix",      "m.txt", "-original_coordinate", "c.txt", "-num_of_point", "8",
      "-num_of_move", "400",   "-shift_size",          "100",   "-exact"};
  r.args = study;
  r.args.insert(r.args.end(), {"-out", "plain.txt", "-final", "plain_f.txt"});
  ASSERT_EQ(run_program(r).exit_status, 0);
  r.args = study;
  r.args.insert(r.args.end(), {"-out", "zero.txt", "-final", "zero_f.txt", "-mortality",
                               "zeros.txt", "-deaths", "zero_d.txt"});
  ASSERT_EQ(run_program(r).exit_status, 0);
  EXPECT_EQ(read("zero.txt"), read("plain.txt"));
  EXPECT_EQ(read("zero_f.txt"), read("plain_f.txt"));
  EXPECT_EQ(sum_of_values(read("zero_d.txt")), 0);
  // -deaths without -mortality: no point dies, the deaths are the zeros'.
  r.args = study;
  r.args.insert(r.args.end(), {"-out", "none.txt", "-deaths", "none_d.txt"});
  const program_result none = run_program(r);
  ASSERT_EQ(none.exit_status, 0) << none.err;
  EXPECT_EQ(read("none.txt"), read("plain.txt"));
  EXPECT_EQ(read("none_d.txt"), read("zero_d.txt"));

  r.args = study;
  r.args.insert(r.args.end(),
                {"-out", "e.txt", "-final", "f.txt", "-mortality", "mo.txt", "-deaths", "d.txt"});
  const program_result result = run_program(r);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const double alive = sum_of_values(read("f.txt"));
  const double dead = sum_of_values(read("d.txt"));
  // The total of 8 is now split into fractions, summed over cells in floating point, hence a
  // tolerance instead of equality.
  EXPECT_NEAR(alive + dead, 8, 1e-9);
  EXPECT_GT(dead, 0.5);
  EXPECT_THAT(result.out, HasSubstr("-mortality mo.txt: "));
  EXPECT_THAT(result.out, HasSubstr(" of 8 points alive after the last move\n"));
  // A dead point makes no more visits, so deaths must lower the total of the density.
  EXPECT_LT(sum_of_values(read("e.txt")), sum_of_values(read("plain.txt")));

  r.args = study;
  // -patches is given, so the refusal can only come from -exact and not from the missing layer
  // that -connectivity also needs.
  r.args.insert(r.args.end(), {"-out", "v.txt", "-patches", "p.txt", "-connectivity", "l.csv"});
  const program_result refused = run_program(r);
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_THAT(refused.err, StartsWith("flag -connectivity does not go with -exact: the links are "
                                      "counted from sampled walks\n"));
}

TEST_F(Fates, RefusesBadLayersAndOptionsAndWritesNothing) {
  write("bad_id.txt",
        "0 0 0 0 0 0 0\n0 1 1 0 2 2 0\n0 1 0 0 0 2.5 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n"
        "0 0 0 0 0 0 0\n");
  write("short.txt", "0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n");
  write("bad_chance.txt",
        "0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 2 0 0 0\n0 0 0 0 0 0 0\n"
        "0 0 0 0 0 0 0\n");
  // One refused command line: the options added to density()'s study, the exit status, and how the
  // error text must begin once the leading time is cut off.
  struct refusal {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const refusal cases[] = {
      {{"-connectivity", "l.csv"},
       2,
       "flag -connectivity needs -patches: the links are between patches\n"},
      {{"-patches", ""}, 2, "invalid value \"\" for flag -patches: it needs a file\n"},
      {{"-patches", "bad_id.txt", "-connectivity", "l.csv"},
       1,
       "bad_id.txt line 3 field 6: \"2.5\" is not a patch id: ids are 0 (no patch) or whole "
       "numbers from 1 to 2147483647\n"},
      {{"-patches", "short.txt"}, 1, "short.txt: 2 lines, but the landscape has 6 lines\n"},
      {{"-mortality", "bad_chance.txt", "-deaths", "d.txt"},
       1,
       "bad_chance.txt line 4 field 4: \"2\" is not a chance: chances lie in [0, 1]\n"},
      {{"-mortality", "none.txt"}, 1, "open none.txt: No such file or directory\n"},
      {{"-patches", "p.txt", "-connectivity", "p.txt"},
       1,
       "-connectivity p.txt is the same file as -patches"},
  };
  // Taken after the bad layers are written, so a later difference can only come from the program.
  const std::set<std::string> before = names_in(dir_);
  for (const refusal& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-out", "v.txt"});
    const program_result result = density(args);
    EXPECT_EQ(result.exit_status, c.status) << c.err << result.err;
    std::string err = result.err;
    // Status 1 messages open with 20 characters of time, which change from run to run; status 2
    // messages have none. The size test keeps substr from throwing on a short text, which then
    // fails the comparison below with its content shown.
    if (c.status == 1 && err.size() > 20) err = err.substr(20);  // the time first
    EXPECT_THAT(err, StartsWith(c.err));
    EXPECT_EQ(names_in(dir_), before) << c.err;
  }
}

}  // namespace
