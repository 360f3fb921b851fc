// Notes on a likely mistake, which random_move writes to standard error only
// when that is a terminal: the same runs with standard error on a file show
// exactly what they always did, so scripts see nothing new.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/program_folder.h"
#include "e2e/run_program.h"

namespace {

// The fatal stop's date and time, which differ between two runs.
std::string without_timestamps(const std::string& text) {
  // The prefix ends in a space, and so does its replacement: "2001/02/03 04:05:06 open : ..."
  // becomes "TIME open : ...".
  static const std::regex stamp(kFatalPrefix);
  return std::regex_replace(text, stamp, "TIME ");
}

// The progress line's cursor moves and erasures, which a walk of points
// with no moves draws too.
std::string without_controls(const std::string& text) {
  // Two forms go: ESC [ with parameters and a closing letter, such as ESC [2K, and the bare ESC 7
  // and ESC 8. A carriage return is not matched and would show up in the comparison.
  static const std::regex control("\x1b(\\[[0-9;?]*[A-Za-z]|[78])");
  return std::regex_replace(text, control, "");
}

// Here args is the whole command line. The fixture's random_move_run puts -matrix and
// -original_coordinate first, which would spoil the cases that leave them out.
program_result run(const std::vector<std::string>& args, const std::string& dir, bool terminal) {
  program_run r;
  r.binary = RANDOM_MOVE_BINARY;
  r.argv0 = "random_move";
  r.args = args;
  r.working_directory = dir;
  r.stderr_terminal = terminal;
  return run_program(r);
}

// One command line with what both of its runs must show. For "stray word first" the file holds
// just the "TIME open : ..." line, while the terminal shows the note on the unread words, that
// same line, then the note on the empty path.
struct note_case {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string plain_err;     // standard error on a file, timestamps as TIME
  std::string notes_before;  // on a terminal, before the plain text
  std::string notes_after;   // and after it
};

using TerminalNotes = ProgramFolder;

TEST_F(TerminalNotes, SayWhatWentUnreadOrMissingOnATerminalOnly) {
  const std::string& dir = dir_;
  write_text_file(dir + "/m.txt", "0 0 0\n0 5 0\n0 0 0\n");
  write_text_file(dir + "/c.txt", "0 0\n0 0\n");
  // The same values as m.txt with other separators. Without single spaces a line is one field, so
  // the expected error quotes all of it as field 1.
  write_text_file(dir + "/tabs.txt", "0\t0\t0\n0\t5\t0\n0\t0\t0\n");
  write_text_file(dir + "/commas.txt", "0,0,0\n0,5,0\n0,0,0\n");
  const std::vector<std::string> inputs = {"-matrix", "m.txt", "-original_coordinate", "c.txt"};
  // The extra words go after both input options, so the inputs are already read when a stray word
  // or a dash ends the options.
  const auto with_inputs = [&](std::vector<std::string> more) {
    std::vector<std::string> args = inputs;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The path is empty, hence nothing between "open" and the colon; a missing file that was named
  // appears there instead, as in "open nope.txt:".
  const std::string no_matrix = "TIME open : No such file or directory\n";
  const std::string no_points =
      "note: no moving point was asked for (-num_of_point was not given), so no trajectory "
      "file was written\n";
  // No line end here: the tabs and commas cases each append their own ending.
  const std::string rule = "note: the values of a matrix line are separated by single spaces";
  // Status 1 goes with an input that cannot be opened or parsed; a note by itself leaves the
  // status at 0. The missing nope.txt gets no note, since its error already names the file.
  const note_case cases[] = {
      {"stray word first",
       {"m.txt", "-matrix", "m.txt"},
       1,
       no_matrix,
       "note: \"m.txt\" is not an option, so the options ended there; not read: m.txt -matrix "
       "m.txt\n",
       "note: the path is empty: -matrix was not given\n"},
      {"lone dash",
       with_inputs({"-", "-num_of_point", "2", "-num_of_move", "5", "-shift_size", "10"}), 0, "",
       "note: \"-\" ended the options; not read: - -num_of_point 2 -num_of_move 5 -shift_size "
       "10\n",
       no_points},
      {"double dash", with_inputs({"--", "two words", "x"}), 0, "",
       "note: \"--\" ended the options; not read: \"two words\" x\n", no_points},
      {"stray word last", with_inputs({"-num_of_move", "3", "-shift_size", "4", "extra"}), 0, "",
       "note: \"extra\" is not an option, so the options ended there; not read: extra\n",
       no_points},
      {"no points asked for", with_inputs({"-num_of_point", "0"}), 0, "", "",
       "note: no moving point was asked for (-num_of_point is 0), so no trajectory file was "
       "written\n"},
      {"no moves asked for", with_inputs({"-num_of_point", "2"}), 0, "", "",
       "note: no move was asked for (-num_of_move was not given), so every trajectory file is "
       "empty\n"},
      {"negative moves", with_inputs({"-num_of_point", "2", "-num_of_move", "-5"}), 0, "", "",
       "note: no move was asked for (-num_of_move is -5), so every trajectory file is empty\n"},
      {"no arguments", {}, 1, no_matrix, "", "note: the path is empty: -matrix was not given\n"},
      {"empty matrix value",
       {"-matrix="},
       1,
       no_matrix,
       "",
       "note: the path is empty: -matrix was given an empty value\n"},
      {"no coordinates",
       {"-matrix", "m.txt"},
       1,
       "TIME open : No such file or directory\n",
       "",
       "note: the path is empty: -original_coordinate was not given\n"},
      {"a named file that is missing",
       {"-matrix", "nope.txt"},
       1,
       "TIME open nope.txt: No such file or directory\n",
       "",
       ""},
      {"tabs",
       {"-matrix", "tabs.txt"},
       1,
       "TIME tabs.txt line 1 field 1: parsing \"0\\t0\\t0\": invalid syntax\n",
       "",
       rule + "; this field holds tabs\n"},
      {"commas",
       {"-matrix", "commas.txt"},
       1,
       "TIME commas.txt line 1 field 1: parsing \"0,0,0\": invalid syntax\n",
       "",
       rule + "; this field holds commas\n"},
  };
  for (const note_case& c : cases) {
    SCOPED_TRACE(c.name);
    const program_result plain = run(c.args, dir, false);
    const program_result terminal = run(c.args, dir, true);
    EXPECT_EQ(plain.exit_status, c.status);
    EXPECT_EQ(terminal.exit_status, c.status);
    // Compared without without_controls, so a cursor move written to a file fails the case too.
    EXPECT_EQ(without_timestamps(plain.err), c.plain_err);
    // Standard output must not depend on what standard error is, so a note that strayed there
    // would fail here.
    EXPECT_EQ(terminal.out, plain.out);
    const std::string spoken = c.notes_before + c.plain_err + c.notes_after;
    EXPECT_EQ(without_controls(without_timestamps(terminal.err)), spoken);
  }
}

// A walk the shift tables freeze or bend is said once, before the walk, to
// a person at a terminal alone; the walk is the law's all the same.
TEST_F(TerminalNotes, SayWhereTheWalkCannotMove) {
  const std::string& dir = dir_;
  // The largest double is about 1.8e308, so two of these values already overflow. Even a corner of
  // the block sums four of them, itself and three neighbours, so all 9 cells are frozen, as the
  // note says.
  write_text_file(dir + "/huge.txt",
                  "0 0 0 0 0\n0 1e308 1e308 1e308 0\n0 1e308 1e308 1e308 0\n"
                  "0 1e308 1e308 1e308 0\n0 0 0 0 0\n");
  // Ones in a frame of zeros: 12 by 12 with the frame, so 100 cells of one. At 7 slots, the inner
  // 8 by 8 have nine equal chances, 7/9 rounds to 1 slot each, and the cut at 7 drops two
  // directions: 64 cells. A side cell has six chances of 1 slot, which fit. A corner has four of 2
  // slots, and the cut still leaves the last one slot.
  std::string ones;
  for (int row = 0; row < 12; ++row) {
    for (int column = 0; column < 12; ++column) {
      const bool frame = row == 0 || row == 11 || column == 0 || column == 11;
      // The space goes before each value but the first, so a line has single separators and none
      // at its end.
      ones += std::string(column > 0 ? " " : "") + (frame ? "0" : "1");
    }
    ones += "\n";
  }
  write_text_file(dir + "/ones.txt", ones);
  write_text_file(dir + "/c.txt", "1 1\n");
  const struct {
    const char* matrix;
    const char* shift_size;
    std::string note;
  } cases[] = {
      {"huge.txt", "1000",
       "note: 9 cells of positive fitness beside one of positive fitness can never be left: no "
       "slot of -shift_size 1000 leads to a neighbour (the first: huge.txt line 2 field 2, "
       "position 0 0, whose nine values sum past the largest double)\n"},
      {"ones.txt", "7",
       "note: 64 of the 100 cells with positive chances (64 %) lose a direction of positive "
       "chance to -shift_size 7: rounding each chance to a whole number of slots and cutting "
       "the table at 7 leave it no slot, so the walk never takes it; a larger -shift_size "
       "resolves the chances more finely (the first: ones.txt line 3 field 3, position 1 1, "
       "loses rightBottom and leftBottom)\n"},
      {"ones.txt", "1000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.matrix + std::string(" ") + c.shift_size);
    const std::vector<std::string> args = {
        "-matrix",      c.matrix, "-original_coordinate", "c.txt",     "-num_of_point", "1",
        "-num_of_move", "20",     "-shift_size",          c.shift_size};
    const program_result plain = run(args, dir, false);
    const program_result terminal = run(args, dir, true);
    EXPECT_EQ(plain.exit_status, 0);
    EXPECT_EQ(terminal.exit_status, 0);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(without_controls(terminal.err), c.note);
    EXPECT_EQ(terminal.out, plain.out);
    // The std::string makes this compare the text; two const char pointers would compare
    // addresses.
    if (c.matrix == std::string("huge.txt")) {
      std::string stays;  // the point never leaves its start
      // One line is expected per move, and the start gets none of its own: 20 moves, 20 lines.
      for (int move = 0; move < 20; ++move) stays += "1,1\n";
      EXPECT_EQ(read_text_file(dir + "/p0.txt"), stays);
    }
  }
}

// The single positive cell has only zeros around it, so the point stays put for its three moves.
// That is no reason for a note, unlike the cells of huge.txt, which have positive neighbours they
// cannot reach.
TEST_F(TerminalNotes, AWellFormedRunGetsNone) {
  const std::string& dir = dir_;
  write_text_file(dir + "/m.txt", "0 0 0\n0 5 0\n0 0 0\n");
  write_text_file(dir + "/c.txt", "0 0\n");
  const program_result result = run({"-matrix", "m.txt", "-original_coordinate", "c.txt",
                                     "-num_of_point", "1", "-num_of_move", "3", "-shift_size", "4"},
                                    dir, true);
  EXPECT_EQ(result.exit_status, 0);
  // Searches for the word instead of expecting an empty text, because the progress line is also
  // drawn on a terminal.
  EXPECT_EQ(result.err.find("note:"), std::string::npos) << result.err;
  EXPECT_EQ(read_text_file(dir + "/p0.txt"), "0,0\n0,0\n0,0\n");
}

}  // namespace
