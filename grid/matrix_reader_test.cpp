/*
 * Feeds matrix texts to the parser and compares the cells, the width or the whole error message
 * with what is expected. Tables of named cases drive the parameterised suites, which parse their
 * texts both into a grid and into plain fitness values. The two tables of refused texts are used
 * again by texts_for_pieces, whose list is parsed under several plans and held against a
 * one-thread read, so a case added to either table is checked in pieces too. The last tests go
 * through real descriptors: a file, a directory and a pipe.
 */
#include "grid/matrix_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/quote.h"

namespace {

// `fields` zeros separated by single spaces.
std::string row_of_zeros(int fields) {
  std::string row = "0";
  for (int k = 1; k < fields; ++k) row += " 0";
  return row;
}

// Drops the probabilities so that a grid can be compared with a plain list. That comparison is by
// ==, under which -0 equals 0 and a NaN equals nothing, so signs and NaNs need the bitwise checks
// further down.
std::vector<double> fitness_of(const space_t& space) {
  std::vector<double> values;
  for (const dot_t& cell : space) values.push_back(cell.fitness);
  return values;
}

bool probabilities_zero(const space_t& space) {
  for (const dot_t& cell : space) {
    for (int d = 1; d <= kDirections; ++d) {
      if (direction_probability(cell, d) != 0) return false;
    }
  }
  return true;
}

// One accepted text. `fitness` lists the cells row by row, frame included, so its length is
// `width` times the number of lines. `name` becomes part of the test's name and must be unique
// within its suite.
struct good_case {
  std::string name;
  std::string text;
  int64_t width;
  std::vector<double> fitness;
};

// Test logs name a case, not its bytes.
void PrintTo(const good_case& c, std::ostream* out) { *out << c.name; }

class MatrixReads : public testing::TestWithParam<good_case> {};

TEST_P(MatrixReads, CellsRowByRow) {
  const good_case& c = GetParam();
  space_t space;
  // Starts at a value no text can give, so the Empty case, which expects 0, shows that the parser
  // writes the width even when there are no cells.
  int64_t width = -1;
  Status status = parse_matrix(c.text, "m.txt", &space, &width);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(fitness_of(space), c.fitness);
  EXPECT_TRUE(probabilities_zero(space));
  // Sized once, exactly: no amortised growth doubling the peak.
  EXPECT_EQ(space.capacity(), space.size());
}

const std::vector<double> kFramed5 = {0, 0, 0, 0, 5, 0, 0, 0, 0};

// The middle line of WholeGrammar reads as 0, 1, 16 (1 x 2^4), 10.5 (the underscore is dropped),
// minus infinity, 5, -0.25, 0. In TooSmallIsZero 4.9e-324 is the smallest positive double and
// stays, while 1e-400 falls below it and becomes 0, so it may stand on the frame. In LongDigits
// the 1 sits 501 places after the point and e501 brings it back to exactly 1, so neither the
// digits nor the exponent can be judged alone.
INSTANTIATE_TEST_SUITE_P(
    Files, MatrixReads,
    testing::Values(
        good_case{"Framed", "0 0 0\n0 5 0\n0 0 0\n", 3, kFramed5},
        good_case{"NoFinalLineEnd", "0 0 0\n0 5 0\n0 0 0", 3, kFramed5},
        good_case{"CrLf", "0 0 0\r\n0 5 0\r\n0 0 0\r\n", 3, kFramed5},
        good_case{"CrEndingLastLine", "0 0 0\r\n0 5 0\r\n0 0 0\r", 3, kFramed5},
        good_case{"Empty", "", 0, {}}, good_case{"OneCell", "0", 1, {0}},
        good_case{
            "WholeGrammar",
            "0 0 0 0 0 0 0 0\n0 +1 0x1p4 1_0.5 -inf .5e1 -0.25 0\n0 0 0 0 0 0 0 0\n",
            8,
            {0, 0,     0, 0, 0, 0, 0, 0, 0, 1, 16, 10.5, -std::numeric_limits<double>::infinity(),
             5, -0.25, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // The frame holds values that read as 0.
        good_case{"TooSmallIsZero",
                  "-0 1e-400 0\n0 4.9e-324 0\n0x0p0 -1e-400 0.0\n",
                  3,
                  {0, 0, 0, 0, 4.9e-324, 0, 0, 0, 0}},
        good_case{"LongDigits",
                  "0 0 0\n0 0." + std::string(500, '0') + "1e501 0\n0 0 0\n",
                  3,
                  {0, 0, 0, 0, 1, 0, 0, 0, 0}}),
    [](const testing::TestParamInfo<good_case>& param_info) { return param_info.param.name; });

TEST(MatrixReader, CellCoordinates) {
  space_t space;
  int64_t width = 0;
  ASSERT_TRUE(parse_matrix("0 0 0\n0 5 0\n0 0 0\n", "m.txt", &space, &width).is_ok());
  ASSERT_EQ(space[4].fitness, 5);
  // Cell 4 of a grid 3 wide is full row 1, column 1; taking off the frame gives interior 0,0, and
  // cell_index goes the same way back.
  EXPECT_EQ(interior_row(4, width), 0);
  EXPECT_EQ(interior_column(4, width), 0);
  int64_t index = -1;
  ASSERT_TRUE(cell_index(0, 0, width, &index));
  EXPECT_EQ(index, 4);
}

// Both cells are on the border and pass because -0 compares equal to 0. For the same reason the
// checks need signbit: == could not tell a lost sign.
TEST(MatrixReader, NegativeZeroKeepsItsSign) {
  space_t space;
  int64_t width = 0;
  ASSERT_TRUE(parse_matrix("-0 -1e-400\n", "m.txt", &space, &width).is_ok());
  EXPECT_TRUE(std::signbit(space[0].fitness));
  EXPECT_TRUE(std::signbit(space[1].fitness));
}

TEST(MatrixReader, LineLongerThan64KiBIsReadWhole) {
  std::string line = "0";
  for (int i = 0; i < 29999; ++i) line += " 0.5";  // 120 KB
  line += " 0";
  const std::string zeros = row_of_zeros(30001);
  std::string text = zeros + "\n" + line + "\n" + zeros + "\n";
  space_t space;
  int64_t width = 0;
  Status status = parse_matrix(text, "m.txt", &space, &width);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(width, 30001);
  ASSERT_EQ(space.size(), 3u * 30001);
  // The second row ends at index 2 x 30001 - 1 with its frame zero, so the cell before that is the
  // last 0.5, nearly 120 KB into the line.
  EXPECT_EQ(space[2 * 30001 - 2].fitness, 0.5);
}

struct bad_case {
  std::string name;
  std::string text;
  std::string message;
};

void PrintTo(const bad_case& c, std::ostream* out) { *out << c.name; }

class MatrixRefused : public testing::TestWithParam<bad_case> {};

TEST_P(MatrixRefused, NamesLineAndField) {
  space_t space;
  int64_t width = 0;
  Status status = parse_matrix(GetParam().text, "m.txt", &space, &width);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), GetParam().message);
  EXPECT_EQ(status.kind(), status_kind::kBadInput);
}

// Fields are what stands between single spaces, so "0 0  3" has four: 0, 0, an empty one and 3.
// The 3 makes the line a longer row, where empty fields alone would have been named as field 3.
// Just one \r before the line end belongs to it: in "0 0 \r\r\n" the other is left as a third
// field that is not empty, and the count is the fault.
const std::vector<bad_case> kRefused = {
    bad_case{"TwoSpaces", "0  0\n", "m.txt line 1 field 2: parsing \"\": invalid syntax"},
    // Longer than line 1 only by empty fields: the first of them is the
    // fault the user sees, as on a line of the right length.
    bad_case{"TrailingSpace", "0 0\n0 0 \n", "m.txt line 2 field 3: parsing \"\": invalid syntax"},
    bad_case{"TrailingSpaces", "0 0\n0 0   \n",
             "m.txt line 2 field 3: parsing \"\": invalid syntax"},
    bad_case{"TrailingSpaceBeforeCrLf", "0 0\r\n0 0 \r\n",
             "m.txt line 2 field 3: parsing \"\": invalid syntax"},
    bad_case{"TrailingSpaceOnLastLine", "0 0\n0 0 ",
             "m.txt line 2 field 3: parsing \"\": invalid syntax"},
    bad_case{"TrailingSpaceAndCrOnLastLine", "0 0\n0 0 \r",
             "m.txt line 2 field 3: parsing \"\": invalid syntax"},
    // A value past the width is a longer row, whatever comes with it.
    bad_case{"EmptyThenValuePastTheWidth", "0 0\n0 0  3\n",
             "m.txt line 2: 4 fields, but line 1 has 2 fields"},
    bad_case{"TrailingSpaceAfterAValuePastTheWidth", "0 0\n0 0 3 \n",
             "m.txt line 2: 4 fields, but line 1 has 2 fields"},
    bad_case{"CrPastTheWidth", "0 0\n0 0 \r\r\n",
             "m.txt line 2: 3 fields, but line 1 has 2 fields"},
    bad_case{"TrailingSpaceInFirstLine", "0 0 \n",
             "m.txt line 1 field 3: parsing \"\": invalid syntax"},
    bad_case{"TrailingSpaceAtEnd", "0 ", "m.txt line 1 field 2: parsing \"\": invalid syntax"},
    bad_case{"LeadingSpace", " 1\n", "m.txt line 1 field 1: parsing \"\": invalid syntax"},
    bad_case{"EmptyLineInside", "0 0\n\n0 0\n",
             "m.txt line 2 field 1: parsing \"\": invalid syntax"},
    bad_case{"TwoFinalLineEnds", "0 0\n0 0\n\n",
             "m.txt line 3 field 1: parsing \"\": invalid syntax"},
    bad_case{"TwoFinalCrLf", "0 0\r\n\r\n", "m.txt line 2 field 1: parsing \"\": invalid syntax"},
    bad_case{"OnlyALineEnd", "\n", "m.txt line 1 field 1: parsing \"\": invalid syntax"},
    bad_case{"ByteOrderMark",
             "\xEF\xBB\xBF"
             "0 0\n0 0\n",
             "m.txt line 1 field 1: parsing \"\\ufeff0\": invalid syntax"},
    bad_case{"CrInsideALine", "0 1\r 2\n",
             "m.txt line 1 field 2: parsing \"1\\r\": invalid syntax"},
    bad_case{"OnlyOneCrGoes", "0 1\r\r\n",
             "m.txt line 1 field 2: parsing \"1\\r\": invalid syntax"},
    bad_case{"TabIsNoSeparator", "0\t1\n",
             "m.txt line 1 field 1: parsing \"0\\t1\": invalid syntax"},
    bad_case{"Word", "0 0 0\n0 abc 0\n", "m.txt line 2 field 2: parsing \"abc\": invalid syntax"},
    bad_case{"SignedNan", "0 -nan\n", "m.txt line 1 field 2: parsing \"-nan\": invalid syntax"},
    bad_case{"NumberThenJunk", "0 1e5x\n",
             "m.txt line 1 field 2: parsing \"1e5x\": invalid syntax"},
    bad_case{"ExponentWithoutDigits", "1e 0\n",
             "m.txt line 1 field 1: parsing \"1e\": invalid syntax"},
    bad_case{"TooLarge", "0 0\n0 1e400\n",
             "m.txt line 2 field 2: parsing \"1e400\": value out of range"},
    bad_case{"ShorterRow", "0 0 0\n0 7\n0 0 0\n",
             "m.txt line 2: 2 fields, but line 1 has 3 fields"},
    bad_case{"LongerRow", "0\n0 7\n", "m.txt line 2: 2 fields, but line 1 has 1 field"},
    bad_case{"ShorterLastRowWithoutLineEnd", "0 0\n0 0\n0",
             "m.txt line 3: 1 field, but line 1 has 2 fields"}};

INSTANTIATE_TEST_SUITE_P(Files, MatrixRefused, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<bad_case>& param_info) {
                           return param_info.param.name;
                         });

std::string frame_message(int line, int field, std::string_view text) {
  std::string message =
      "m.txt line " + std::to_string(line) + " field " + std::to_string(field) + ": ";
  // The field is quoted as the file writes it: 0x1p0 appears so, not as 1.
  append_quoted(&message, text);
  return message +
         " is on the border: the matrix needs a zero frame, a first and last line and a "
         "first and last field of 0";
}

// A non-zero cell on the frame: the first in file order, before any later
// fault and after any earlier one.
const std::vector<bad_case> kFrameRefused = {
    // A point here would step onto the frame column and wrap across the row.
    bad_case{"LeftColumn", "0 0 0 0 0\n0 0 0 0 0\n3 1 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n",
             frame_message(3, 1, "3")},
    bad_case{"RightColumn", "0 0 0 0\n0 1 1 1\n0 1 1 1\n0 1 1 0\n0 0 0 0\n",
             frame_message(2, 4, "1")},
    bad_case{"FirstLine", "0 0 2.5 0\n0 1 1 0\n0 0 0 0\n", frame_message(1, 3, "2.5")},
    bad_case{"LastLine", "0 0 0 0\n0 1 1 0\n0 0 -1 0\n", frame_message(3, 3, "-1")},
    bad_case{"LastLineWithoutLineEnd", "0 0 0\n0 1 0\n0 0 1e-3", frame_message(3, 3, "1e-3")},
    bad_case{"LastLineCrLf", "0 0 0\r\n0 1 0\r\n0 7 0\r\n", frame_message(3, 2, "7")},
    bad_case{"NanIsNotZero", "0 0 0\n0 1 nan\n0 0 0\n", frame_message(2, 3, "nan")},
    bad_case{"OneNonZeroCell", "5\n", frame_message(1, 1, "5")},
    bad_case{"OneLine", "0 1 0\n", frame_message(1, 2, "1")},
    bad_case{"OneColumn", "0\n0\n1\n0\n", frame_message(3, 1, "1")},
    bad_case{"FirstInFileOrder", "0 0 0 0\n0 1 1 9\n8 1 1 0\n0 0 0 0\n", frame_message(2, 4, "9")},
    bad_case{"AsWritten", "0 0 0\n0x1p0 1 0\n0 0 0\n", frame_message(2, 1, "0x1p0")},
    // Before a later fault on the same line or below.
    bad_case{"BeforeAWordOnItsLine", "0 0 0\n2 abc 0\n0 0 0\n", frame_message(2, 1, "2")},
    bad_case{"BeforeAWordOnTheLastLine", "0 0 0\n0 1 0\n0 2 abc\n", frame_message(3, 2, "2")},
    bad_case{"BeforeAWordOnTheFirstLine", "0 2 abc\n0 1 0\n0 0 0\n", frame_message(1, 2, "2")},
    bad_case{"BeforeALongerLastLine", "0 0 0\n0 1 0\n0 2 0 0\n", frame_message(3, 2, "2")},
    bad_case{"BeforeAShorterLine", "0 0 0\n4 1\n0 0 0\n", frame_message(2, 1, "4")},
    bad_case{"BeforeALaterLine", "0 0 0\n0 1 4\n0 1\n0 0 0\n", frame_message(2, 3, "4")},
    // After an earlier fault; and a longer or shorter line's own fault
    // stands, since its field row_width is not its last.
    bad_case{"AfterAWord", "0 0 0\n0 abc 5\n0 0 0\n",
             "m.txt line 2 field 2: parsing \"abc\": invalid syntax"},
    bad_case{"LongerLine", "0 0 0\n0 1 5 0\n0 0 0\n",
             "m.txt line 2: 4 fields, but line 1 has 3 fields"},
    bad_case{"ShorterLine", "0 0 0\n0 5\n0 0 0\n",
             "m.txt line 2: 2 fields, but line 1 has 3 fields"}};

class MatrixFrameRefused : public testing::TestWithParam<bad_case> {};

TEST_P(MatrixFrameRefused, NamesTheFirstFrameCell) {
  space_t space;
  int64_t width = 0;
  Status status = parse_matrix(GetParam().text, "m.txt", &space, &width);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), GetParam().message);
  fitness_values values;
  status = parse_matrix_values(GetParam().text, "m.txt", &values, &width);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Files, MatrixFrameRefused, testing::ValuesIn(kFrameRefused),
                         [](const testing::TestParamInfo<bad_case>& param_info) {
                           return param_info.param.name;
                         });

TEST(MatrixReader, MalformedFileReservesNoMoreThanItsBytesCanHold) {
  // A wide first line over many empty lines must not reserve width x lines.
  std::string text = std::string(20000, ' ') + "\n" + std::string(20000, '\n');
  // 20000 spaces make 20001 empty fields, and there are 20001 lines, so width times lines would be
  // some 400 million cells for a text of 40001 bytes.
  space_t space;
  int64_t width = 0;
  EXPECT_FALSE(parse_matrix(text, "m.txt", &space, &width).is_ok());
  // A value needs at least one byte and, but for the last, a separator, so n bytes hold at most n
  // / 2 + 1 cells: here 20001.
  EXPECT_LE(space.capacity(), text.size() / 2 + 1);
}

// `text` with `what` put in before byte `at` (appended, not inserted: GCC 12
// at -O3 warns falsely on std::string::insert).
std::string inserted(const std::string& text, std::size_t at, std::string_view what) {
  // Takes the first `at` bytes, then `what`, then the rest: inserted("0 0", 1, "x") is "0x 0". An
  // `at` past the end of `text` makes the last append throw.
  std::string out(text, 0, at);
  out.append(what);
  out.append(text, at, std::string::npos);
  return out;
}

// The texts of a parallel read: every case above, and larger grids with a
// fault at the start, in the middle, across many pieces and at the end.
std::vector<std::string> texts_for_pieces() {
  // Good and bad texts may be mixed freely, since the plans are compared with a one-thread read
  // and not with a written result: "7", for one, is refused as a border cell that is not 0.
  std::vector<std::string> texts = {"", "7", "0 0 0\n0 5 0\n0 0 0", "0 0 0\r\n0 5 0\r\n"};
  for (const bad_case& c : kRefused) texts.push_back(c.text);
  for (const bad_case& c : kFrameRefused) texts.push_back(c.text);
  // 300 lines of 20 fields inside a zero frame; line_starts[k] is where
  // line k + 1 begins.
  std::string grid;
  // Filled as each line begins. Edits that overwrite a single byte keep the text's length, so
  // these offsets stay right for them; an insertion would shift all that follows it.
  std::vector<std::size_t> line_starts;
  for (int line = 0; line < 300; ++line) {
    line_starts.push_back(grid.size());
    for (int field = 0; field < 20; ++field) {
      if (field != 0) grid += ' ';
      if (line == 0 || line == 299 || field == 0 || field == 19) {
        grid += '0';
        continue;
      }
      grid += std::to_string((line * 31 + field * 7) % 1000);
      grid += ".25";
    }
    grid += line % 3 ? "\n" : "\r\n";
  }
  texts.push_back(grid);
  // Non-zero frame cells in the first line, at the starts and ends of lines
  // in every piece, and on the last line; alone and before a later fault.
  for (std::size_t line : {0, 1, 77, 150, 298, 299}) {
    const std::size_t first = line_starts[line];
    std::string at_start = grid;
    at_start[first] = '3';
    texts.push_back(at_start);
    // size - 4 is the 0 of the last line's second-last field, which becomes x0. The border cell
    // still comes first in the file, even when both faults are on the last line, and must be the
    // one reported.
    texts.push_back(inserted(at_start, grid.size() - 4, "x"));
    std::string at_end = grid;
    at_end[grid.find_first_of("\r\n", first) - 1] = '4';
    texts.push_back(at_end);
  }
  std::string inside_first_line = grid;
  // The first line is single zeros and spaces, so fields start at even offsets: offset 10 is the
  // sixth field, away from both ends. The last line is laid out alike.
  inside_first_line[line_starts[0] + 10] = '5';
  texts.push_back(inside_first_line);
  std::string inside_last_line = grid;
  inside_last_line[line_starts[299] + 10] = '6';
  texts.push_back(inside_last_line);
  // Three places: within the first line, where a line end even changes the width, the middle of
  // the text, and just before the second-last field of the last line. The inserted bytes make a
  // broken number, empty fields, a split line, an empty line or a value out of range.
  for (std::size_t at : {std::size_t{3}, grid.size() / 2, grid.size() - 4}) {
    for (const char* fault : {"x", " ", "\n", "  ", " 1e999 ", "\n\n"}) {
      texts.push_back(inserted(grid, at, fault));
    }
  }
  // Faults in two pieces: the earlier is the one reported.
  texts.push_back(inserted(inserted(grid, grid.size() * 3 / 4, "y"), grid.size() / 4, "z"));
  return texts;
}

// The grid's raw bytes, probabilities included, so that -0 and 0 differ and identical NaNs match,
// which == on the numbers would not give.
std::string bits_of(const space_t& space) {
  return std::string(reinterpret_cast<const char*>(space.data()), space.size() * sizeof(dot_t));
}

TEST(MatrixReader, PiecesOnManyThreadsReadAsOneThreadDoes) {
  const parse_plan one_thread;
  for (const std::string& text : texts_for_pieces()) {
    space_t alone;
    int64_t alone_width = 0;
    const Status expected = parse_matrix(text, "m.txt", &alone, &alone_width, one_thread);
    for (const parse_plan& plan :
         {parse_plan{4, 64, 1}, parse_plan{3, 7, 100}, parse_plan{2, 1000, 1}}) {
      space_t space;
      int64_t width = -1;
      const Status status = parse_matrix(text, "m.txt", &space, &width, plan);
      ASSERT_EQ(status.is_ok(), expected.is_ok()) << quote(text.substr(0, 200));
      if (!expected.is_ok()) {
        EXPECT_EQ(status.message(), expected.message());
        continue;
      }
      EXPECT_EQ(width, alone_width);
      EXPECT_TRUE(bits_of(space) == bits_of(alone)) << "the grids differ";
    }
  }
}

// Vectors with different allocators have no == between them, so the values are copied into an
// ordinary one first.
std::vector<double> values_of(const fitness_values& values) {
  return std::vector<double>(values.begin(), values.end());
}

// The reader into plain fitness values is the same reader: on every text
// above, alone and in pieces, it gives the grid's fitness values bit for
// bit and its width, or the same error word for word.
TEST(MatrixReader, FitnessValuesReadAsTheGridDoes) {
  std::vector<std::string> texts = texts_for_pieces();
  texts.push_back("1e-400 -0 +1 0x1p4 1_0.5 -inf nan .5e1\n");  // signs and NaN bit for bit
  for (const parse_plan& plan : {parse_plan{}, parse_plan{4, 64, 1}, parse_plan{3, 7, 100}}) {
    for (const std::string& text : texts) {
      space_t space;
      int64_t space_width = -1;
      const Status expected = parse_matrix(text, "m.txt", &space, &space_width, plan);
      fitness_values values = {1, 2};  // replaced, not appended to
      int64_t width = -1;
      const Status status = parse_matrix_values(text, "m.txt", &values, &width, plan);
      ASSERT_EQ(status.is_ok(), expected.is_ok()) << quote(text.substr(0, 200));
      if (!expected.is_ok()) {
        EXPECT_EQ(status.message(), expected.message());
        continue;
      }
      EXPECT_EQ(width, space_width);
      ASSERT_EQ(values.size(), space.size());
      EXPECT_EQ(values.capacity(), values.size());
      for (std::size_t k = 0; k < space.size(); ++k) {
        // Compares the bytes, since == would let -0 pass for 0 and fail on identical NaNs.
        ASSERT_EQ(std::memcmp(&values[k], &space[k].fitness, sizeof(double)), 0) << "cell " << k;
      }
    }
  }
}

TEST_P(MatrixReads, FitnessValuesRowByRow) {
  const good_case& c = GetParam();
  fitness_values values;
  int64_t width = -1;
  Status status = parse_matrix_values(c.text, "m.txt", &values, &width);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(values_of(values), c.fitness);
}

TEST_P(MatrixRefused, FitnessValuesNameLineAndField) {
  fitness_values values;
  int64_t width = 0;
  Status status = parse_matrix_values(GetParam().text, "m.txt", &values, &width);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), GetParam().message);
}

class ReadMatrixFd : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "matrix_XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer, and
    // `pattern` afterwards holds the real path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // rmdir takes only an empty directory, so the file goes first. In a test that made no file
    // this unlink fails, and the result is ignored.
    unlink((dir_ + "/m.txt").c_str());
    rmdir(dir_.c_str());
  }

  std::string dir_;
};

TEST_F(ReadMatrixFd, RegularFile) {
  std::string path = dir_ + "/m.txt";
  int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  std::string text = "0 0 0\r\n0 5 0\r\n0 0 0\r\n";
  ASSERT_EQ(write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(out);
  int fd = open(path.c_str(), O_RDONLY);
  space_t space;
  int64_t width = 0;
  Status status = read_matrix(fd, path, &space, &width);
  close(fd);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(width, 3);
  EXPECT_EQ(fitness_of(space), kFramed5);

  fd = open(path.c_str(), O_RDONLY);
  fitness_values values;
  width = 0;
  status = read_matrix_values(fd, path, &values, &width);
  close(fd);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(width, 3);
  EXPECT_EQ(values_of(values), kFramed5);
}

TEST_F(ReadMatrixFd, DirectoryIsAReadError) {
  // A directory can be opened for reading; it is the read that fails, with EISDIR, so the error
  // must come from the reader and carry errno.
  int fd = open(dir_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  space_t space;
  int64_t width = 0;
  Status status = read_matrix(fd, "grids", &space, &width);
  close(fd);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "read grids: Is a directory");
  EXPECT_EQ(status.kind(), status_kind::kIo);
  EXPECT_EQ(status.errno_value(), EISDIR);
  EXPECT_TRUE(space.empty());

  fd = open(dir_.c_str(), O_RDONLY);
  // One value to begin with, so that an empty vector afterwards shows the reader cleared it.
  fitness_values values = {1};
  status = read_matrix_values(fd, "grids", &values, &width);
  close(fd);
  EXPECT_EQ(status.message(), "read grids: Is a directory");
  EXPECT_TRUE(values.empty());
}

TEST_F(ReadMatrixFd, Pipe) {
  // More rows than a pipe buffer holds, so the reader sees it in pieces.
  std::string row = "0";
  for (int i = 0; i < 98; ++i) row += " 0.015625";
  row += " 0\n";
  std::string text = row_of_zeros(100) + "\n";
  for (int i = 0; i < 398; ++i) text += row;  // 360 KB
  text += row_of_zeros(100) + "\n";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Writes from a thread of its own: a pipe takes only so much before write blocks, and the reader
  // that empties it runs on the test's thread.
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t wrote = write(fds[1], text.data() + done, text.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    // The reader sees the end of a pipe only when its write end is closed; left open, read_matrix
    // would wait for more.
    close(fds[1]);
  });
  space_t space;
  int64_t width = 0;
  Status status = read_matrix(fds[0], "/dev/stdin", &space, &width);
  // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
  // not yet joined ends the program.
  writer.join();
  close(fds[0]);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(width, 100);
  ASSERT_EQ(space.size(), 400u * 100);
  EXPECT_EQ(space[0].fitness, 0);
  // Of 40000 cells the last 100 are the final zero line and the one before them is a right-hand
  // frame zero, so size - 102 = 39898 is row 398, column 98, the last value inside.
  EXPECT_EQ(space[space.size() - 102].fitness, 0.015625);
}

}  // namespace
