#include "trajectory/position_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fault_kind = parsed_positions::fault_kind;

// The text placed as the reader places it, with the bytes the parser may
// load before and after it set to `fill`: digits there must not lengthen a
// number, and line feeds there must not add lines.
struct padded_text {
  padded_text(const std::string& text, char fill)
      : bytes(kPositionsFront + text.size() + kPositionsPadding, fill) {
    text.copy(bytes.data() + kPositionsFront, text.size());
  }
  std::string_view view() const { return {bytes.data() + kPositionsFront, size()}; }
  std::size_t size() const { return bytes.size() - kPositionsFront - kPositionsPadding; }

  std::vector<char> bytes;
};

struct position_case {
  grid_shape grid;
  std::string text;
  std::vector<int64_t> cells;  // of the good lines before the fault
  fault_kind fault;
  std::string faulty;
};

// Lines of one to four digits a coordinate take a quicker path than the
// rest; the cases sit on both sides of that line.
TEST(ParsePositions, CasesOnBothPaths) {
  const grid_shape small = {5, 5};         // x and y from -1 to 3
  const grid_shape wide = {10002, 10003};  // x to 10000, y to 10001
  const position_case cases[] = {
      {small, "0,0\n1,2\n", {6, 13}, fault_kind::kNone, ""},
      {small, "-1,-1\n3,3\n", {0, 24}, fault_kind::kNone, ""},
      {small, "+1,+2\n", {13}, fault_kind::kNone, ""},
      {small, "1,2\r\n", {13}, fault_kind::kNone, ""},
      {small, "0003,0000000000000000000000002\n", {23}, fault_kind::kNone, ""},
      {wide, "9999,9999\n", {10000 * 10003 + 10000}, fault_kind::kNone, ""},
      {wide, "10000,10001\n", {10001 * 10003 + 10002}, fault_kind::kNone, ""},
      {wide, "0,10001\n10000,0\n", {10003 + 10002, 10001 * 10003 + 1}, fault_kind::kNone, ""},
      {small, "", {}, fault_kind::kNone, ""},
      // Faults end the parse at their line; the lines before it count.
      {small, "0,0\n1;2\n0,0\n", {6}, fault_kind::kNotPosition, "1;2"},
      {small, "0,0\n\n", {6}, fault_kind::kNotPosition, ""},
      {small, "12345\n", {}, fault_kind::kNotPosition, "12345"},
      {small, ",1\n", {}, fault_kind::kNotPosition, ",1"},
      {small, "1,\n", {}, fault_kind::kNotPosition, "1,"},
      {small, "1,2,\n", {}, fault_kind::kNotPosition, "1,2,"},
      {small, "--1,2\n", {}, fault_kind::kNotPosition, "--1,2"},
      {small, "1,2\r\r\n", {}, fault_kind::kNotPosition, "1,2\r"},
      {small, "1,2 \n", {}, fault_kind::kNotPosition, "1,2 "},
      {small, "4,0\n", {}, fault_kind::kOutside, "4,0"},
      {small, "0,-2\n", {}, fault_kind::kOutside, "0,-2"},
      {small, "1,2\n0,4\r\n", {13}, fault_kind::kOutside, "0,4"},
      {wide, "10001,0\n", {}, fault_kind::kOutside, "10001,0"},
      {wide, "0,10002\n", {}, fault_kind::kOutside, "0,10002"},
      {wide, "9223372036854775807,0\n", {}, fault_kind::kOutside, "9223372036854775807,0"},
  };
  for (const position_case& c : cases) {
    for (const char fill : {'9', '\n'}) {
      SCOPED_TRACE(c.text + (fill == '\n' ? " with line feeds around" : " with digits around"));
      const padded_text text(c.text, fill);
      std::vector<int64_t> cells(c.text.size() / 2 + 1, -7);
      const parsed_positions found = parse_positions(text.view(), c.grid, cells.data());
      EXPECT_EQ(found.fault, c.fault);
      EXPECT_EQ(found.faulty, c.faulty);
      ASSERT_EQ(found.lines, c.cells.size());
      EXPECT_EQ(std::vector<int64_t>(cells.begin(), cells.begin() + long(found.lines)), c.cells);
    }
  }
}

// Lines cross the 64-byte blocks in which line feeds are found: a long run
// of lines of every length parses the same at every offset.
TEST(ParsePositions, LinesAcrossBlocks) {
  const grid_shape grid = {100002, 100002};
  std::string text;
  std::vector<int64_t> expected;
  for (int64_t i = 0; i < 400; ++i) {
    const int64_t x = (i * 7919) % 100001 - 1, y = (i * 104729) % 100001 - 1;
    text += std::to_string(x) + "," + std::to_string(y) + (i % 5 == 0 ? "\r\n" : "\n");
    expected.push_back((x + 1) * grid.columns + (y + 1));
  }
  const padded_text padded(text, '\n');
  std::vector<int64_t> cells(expected.size());
  const parsed_positions found = parse_positions(padded.view(), grid, cells.data());
  EXPECT_EQ(found.fault, fault_kind::kNone);
  EXPECT_EQ(cells, expected);
}

}  // namespace
