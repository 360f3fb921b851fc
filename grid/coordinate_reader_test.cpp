#include "grid/coordinate_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
      {"2 3 9\n", 7, {25}},             // fields after the second are ignored
      {"2 3\r\n0 0\r\n", 7, {25, 8}},   // CR LF reads like LF
      {"2 3\n0 0", 7, {25, 8}},         // last line without a line end
      {"007 +1\n", 10, {82}},           // leading zeros are decimal
      {"-1 -1\n", 5, {0}},              // the frame's corner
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
      {"\xEF\xBB\xBF" "1 2\n", "c.txt line 1 field 1: parsing \"\\ufeff1\": invalid syntax"},
      {"x y\n1 2\n", "c.txt line 1 field 1: parsing \"x\": invalid syntax"},
      {"0x10 1\n", "c.txt line 1 field 1: parsing \"0x10\": invalid syntax"},
      {"1_0 1\n", "c.txt line 1 field 1: parsing \"1_0\": invalid syntax"},
      {"1 2\t\n", "c.txt line 1 field 2: parsing \"2\\t\": invalid syntax"},
      {"1 9223372036854775808\n", "c.txt line 1 field 2: parsing \"9223372036854775808\": value out of range"},
      {"1 2\n\n", "c.txt line 2: a start position needs two fields, row and column, separated by a space; found an empty line"},
      {"1 2\n3\n", "c.txt line 2: a start position needs two fields, row and column, separated by a space; found \"3\""},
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

}  // namespace
