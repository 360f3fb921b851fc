/*
 * Holds the written names and lines to exact strings and reads names back, so the writer and the
 * reader of p<k>.txt must agree. name_of and line_of turn the returned end pointers into strings.
 */
#include "grid/trajectory_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

std::string name_of(int64_t point) {
  char name[kTrajectoryNameSize];
  char* end = put_trajectory_name(name, point);
  EXPECT_EQ(*end, '\0');
  return std::string(name, static_cast<std::size_t>(end - name));
}

std::string line_of(int64_t row, int64_t column) {
  char line[kPositionLineSize];
  // No NUL ends the line, so the string is made from the two pointers.
  return std::string(line, put_position_line(line, row, column));
}

TEST(TrajectoryFormat, NamesAndTheirPoints) {
  const struct {
    int64_t point;
    const char* name;
  } names[] = {{0, "p0.txt"},
               {7, "p7.txt"},
               {10, "p10.txt"},
               {999999999999999999, "p999999999999999999.txt"}};
  for (const auto& n : names) {
    EXPECT_EQ(name_of(n.point), n.name);
    EXPECT_EQ(trajectory_point(n.name), n.point);
  }
  // 19 digits are written, but no run has so many points to read back.
  EXPECT_EQ(name_of(std::numeric_limits<int64_t>::max()), "p9223372036854775807.txt");
  for (const char* other : {"p.txt", "p01.txt", "p-1.txt", "p+1.txt", "q1.txt", "p1.txt~", "p1.TXT",
                            "p1x.txt", "p1", "", "p1234567890123456789.txt"}) {
    EXPECT_EQ(trajectory_point(other), -1) << other;
  }
}

TEST(TrajectoryFormat, LinesAreInteriorCoordinates) {
  // Full rows and columns count the frame; the line does not.
  EXPECT_EQ(line_of(1, 1), "0,0\n");
  EXPECT_EQ(line_of(4, 6), "3,5\n");
  EXPECT_EQ(line_of(0, 0), "-1,-1\n");
  EXPECT_EQ(line_of(101, 1001), "100,1000\n");
  // 999 is the largest number formed by arithmetic; the 1000 above goes through to_chars.
  EXPECT_EQ(line_of(1000, 10), "999,9\n");
  const int64_t most = std::numeric_limits<int64_t>::max();
  const int64_t least = std::numeric_limits<int64_t>::min();
  // One above the least value, since the line subtracts 1 and would overflow below it.
  EXPECT_EQ(line_of(most, least + 1), "9223372036854775806,-9223372036854775808\n");
  // At its longest a line is 2 x 20 characters, a comma and the end: 42 bytes.
  EXPECT_LE(line_of(least + 1, least + 1).size(), kPositionLineSize);
}

}  // namespace
