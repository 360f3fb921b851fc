// A seed's results are a promise across builds and machines: for each
// visits study of e2e/pinned/studies.txt, random_move_density -seed writes
// the committed file byte for byte, on one thread, a few, and every CPU.
// Every other seed test compares a build with itself; this one is what
// fails when a change alters the random streams, which must then be
// deliberate (e2e/pinned/update.sh, docs/CHANGES.md).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/program_folder.h"
#include "e2e/run_program.h"

namespace {

const std::string kPinned = RANDOM_MOVE_SOURCE_DIR "/e2e/pinned/";

struct pinned_study {
  std::string name, kind;
  int64_t points = 0;
  std::string moves, shift_size, seed;  // as the options take them
};

std::vector<pinned_study> pinned_studies() {
  std::ifstream in(kPinned + "studies.txt");
  std::vector<pinned_study> studies;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    pinned_study s;
    fields >> s.name >> s.kind >> s.points >> s.moves >> s.shift_size >> s.seed;
    studies.push_back(s);
  }
  return studies;
}

// The first `points` lines of starts.txt.
std::string first_starts(int64_t points) {
  std::istringstream all(read_text_file(kPinned + "starts.txt"));
  std::string text, line;
  for (int64_t k = 0; k < points && std::getline(all, line); ++k) text += line + "\n";
  return text;
}

class Pinned : public ProgramFolder {};

TEST_F(Pinned, SeededVisitsAreTheCommittedOnesOnAnyThreads) {
  int visits_studies = 0;
  for (const pinned_study& s : pinned_studies()) {
    if (s.kind != "visits") continue;
    ++visits_studies;
    write("c.txt", first_starts(s.points));
    const std::string expected = read_text_file(kPinned + s.name + ".txt");
    ASSERT_FALSE(expected.empty()) << s.name;
    for (const char* threads : {"1", "3", "0"}) {
      SCOPED_TRACE(s.name + ", -threads " + threads);
      program_run run;
      run.binary = RANDOM_MOVE_DENSITY_BINARY;
      run.working_directory = dir_;
      run.args = {"-matrix",
                  kPinned + "landscape.txt",
                  "-original_coordinate",
                  "c.txt",
                  "-num_of_point",
                  std::to_string(s.points),
                  "-num_of_move",
                  s.moves,
                  "-shift_size",
                  s.shift_size,
                  "-seed",
                  s.seed,
                  "-threads",
                  threads,
                  "-out",
                  "v.txt"};
      const program_result result = run_program(run);
      ASSERT_EQ(result.exit_status, 0) << result.err;
      EXPECT_EQ(read_text_file(dir_ + "/v.txt"), expected)
          << "the visits differ from " << kPinned << s.name << ".txt";
    }
  }
  EXPECT_GE(visits_studies, 3);
}

}  // namespace
