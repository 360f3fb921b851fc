#include "grid/coordinate_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line_pieces.h"

namespace {

struct accepted_case {
  const char* text;
  int64_t width;
  std::vector<int64_t> indices;
};

TEST(ParseCoordinates, AcceptedFiles) {
  const int64_t max = INT64_MAX;
  const accepted_case cases[] = {
      {"2 3\n", 7, {25}},
      {"2 3 9\n", 7, {25}},            // fields after the second are ignored
      {"2 3\r\n0 0\r\n", 7, {25, 8}},  // CR LF reads like LF
      {"2 3\n0 0", 7, {25, 8}},        // last line without a line end
      {"007 +1\n", 10, {82}},          // leading zeros are decimal
      {"-1 -1\n", 5, {0}},             // the frame's corner
      {"", 5, {}},
      {"9223372036854775807 0\n", 2, {kNowhere}},  // the index overflows: nowhere
      {"0 9223372036854775807\n", 2, {kNowhere}},
      {"-9223372036854775808 0\n", 2, {kNowhere}},
      {"4611686018427387902 0\n", 2, {max}},  // (x + 1) * 2 + 1 is exactly the largest index
  };
  for (const accepted_case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int64_t> indices;
    std::vector<start_position> positions;
    Status status = parse_coordinates(c.text, "c.txt", c.width, &indices, &positions);
    ASSERT_TRUE(status.is_ok()) << status.message();
    EXPECT_EQ(indices, c.indices);
    EXPECT_EQ(positions.size(), c.indices.size());
  }
}

TEST(ParseCoordinates, KeepsTheCoordinatesForMessages) {
  std::vector<int64_t> indices;
  std::vector<start_position> positions;
  ASSERT_TRUE(parse_coordinates("5 -7\n", "c.txt", 4, &indices, &positions).is_ok());
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].x, 5);
  EXPECT_EQ(positions[0].y, -7);
}

struct refused_case {
  const char* text;
  const char* message;
};

TEST(ParseCoordinates, RefusesWhatIsNotTwoDecimalIntegers) {
  const refused_case cases[] = {
      {"2  3\n", "c.txt line 1 field 2: parsing \"\": invalid syntax"},
      {"a 3\n", "c.txt line 1 field 1: parsing \"a\": invalid syntax"},
      {" 2 3\n", "c.txt line 1 field 1: parsing \"\": invalid syntax"},
      {"0 0\n12.0 3\n", "c.txt line 2 field 1: parsing \"12.0\": invalid syntax"},
      {"\xEF\xBB\xBF"
       "1 2\n",
       "c.txt line 1 field 1: parsing \"\\ufeff1\": invalid syntax"},
      {"x y\n1 2\n", "c.txt line 1 field 1: parsing \"x\": invalid syntax"},
      {"0x10 1\n", "c.txt line 1 field 1: parsing \"0x10\": invalid syntax"},
      {"1_0 1\n", "c.txt line 1 field 1: parsing \"1_0\": invalid syntax"},
      {"1 2\t\n", "c.txt line 1 field 2: parsing \"2\\t\": invalid syntax"},
      {"1 9223372036854775808\n",
       "c.txt line 1 field 2: parsing \"9223372036854775808\": value out of range"},
      {"1 2\n\n",
       "c.txt line 2: a start position needs two fields, row and column, separated by a space; "
       "found an empty line"},
      {"1 2\n3\n",
       "c.txt line 2: a start position needs two fields, row and column, separated by a space; "
       "found \"3\""},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int64_t> indices;
    std::vector<start_position> positions;
    Status status = parse_coordinates(c.text, "c.txt", 7, &indices, &positions);
    ASSERT_FALSE(status.is_ok());
    EXPECT_EQ(status.message(), c.message);
  }
}

// Many lines cut into pieces read at once give what one read from the first
// byte gives: the same positions, and the first fault in file order
// whichever piece meets its own first.
TEST(ParseCoordinates, PiecesReadAtOnceMatchOneRead) {
  std::string text;
  for (int k = 0; k < 20000; ++k) {
    text.append(std::to_string(k % 97)).append(" ").append(std::to_string(k % 89 - 1));
    text.append(k % 7 == 0 ? "\r\n" : "\n");
  }
  parse_plan pieces;
  pieces.threads = 5;
  pieces.pieces = 13;
  pieces.min_piece_bytes = 1;
  const parse_plan one_read;

  std::vector<int64_t> indices, expected_indices;
  std::vector<start_position> positions, expected_positions;
  ASSERT_TRUE(parse_coordinates(text, "c.txt", 91, &expected_indices, &expected_positions, one_read)
                  .is_ok());
  const std::string unended = text + "5 6";
  ASSERT_TRUE(parse_coordinates(unended, "c.txt", 91, &indices, &positions, pieces).is_ok());
  ASSERT_EQ(indices.size(), 20001u);
  EXPECT_EQ(indices.back(), 6 * 91 + 7);  // a last line without a line end
  indices.pop_back();
  EXPECT_EQ(indices, expected_indices);
  for (std::size_t k = 0; k < expected_positions.size(); k += 997) {
    EXPECT_EQ(positions[k].x, expected_positions[k].x);
    EXPECT_EQ(positions[k].y, expected_positions[k].y);
  }

  // Faults on lines 15001 and 3001, far apart: the earlier is reported.
  std::string faulty;
  for (int line = 1; line <= 20000; ++line) {
    if (line == 3001) faulty.append("1.5 2\n");
    if (line == 15001) faulty.append("x");
    faulty.append(std::to_string(line)).append(" 0\n");
  }
  for (const parse_plan& plan : {pieces, one_read}) {
    indices.clear();
    positions.clear();
    Status status = parse_coordinates(faulty, "c.txt", 91, &indices, &positions, plan);
    ASSERT_FALSE(status.is_ok());
    EXPECT_EQ(status.message(), "c.txt line 3001 field 1: parsing \"1.5\": invalid syntax");
  }
}

struct start_case {
  start_position start;
  grid_shape grid;
  std::string message;  // empty when the start lies on the grid
};

// A 4 by 6 grid, frame included: x runs from -1 to 2, y from -1 to 4.
TEST(StartOnGrid, AcceptsTheGridsCornersAndNamesAStartOffIt) {
  const grid_shape grid = {4, 6};
  const std::string outside =
      " lies outside the grid, whose x runs from -1 to 2 and y from -1 to 4";
  const start_case cases[] = {
      {{-1, -1}, grid, ""},
      {{2, 4}, grid, ""},
      {{-1, 4}, grid, ""},
      {{2, -1}, grid, ""},
      // A column past the row's end would be a cell of the next row.
      {{0, 5}, grid, "c.txt line 7: start position 0 5" + outside},
      {{3, 0}, grid, "c.txt line 7: start position 3 0" + outside},
      {{-2, 0}, grid, "c.txt line 7: start position -2 0" + outside},
      {{0, -2}, grid, "c.txt line 7: start position 0 -2" + outside},
      {{INT64_MAX, INT64_MIN},
       grid,
       "c.txt line 7: start position 9223372036854775807 -9223372036854775808" + outside},
      {{0, 0},
       {0, 0},
       "c.txt line 7: start position 0 0 lies outside the grid, which has no cells"},
  };
  for (const start_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start.x) + " " + std::to_string(c.start.y));
    const Status status = start_on_grid("c.txt", 7, c.start, c.grid);
    EXPECT_EQ(status.is_ok() ? "" : status.message(), c.message);
  }
}

}  // namespace
