/*
 * Checks that visit_density adds up visits across several files. The fixture sends three texts
 * through one trajectory_reader into one density, so counts must carry over from one parse to the
 * next; the test then compares the whole grid and its sum.
 */
#include "trajectory/density.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trajectory/trajectory_reader.h"

namespace {

// A 4 by 5 grid, zero frame included; its interior is 2 rows by 3 columns.
constexpr grid_shape kGrid = {4, 5};

void count_file(trajectory_reader* reader, visit_density* density, const std::string& text) {
  Status status = reader->parse(text, "p.txt",
                                [density](std::span<const int64_t> cells) { density->add(cells); });
  ASSERT_TRUE(status.is_ok()) << status.message();
}

class Density : public ::testing::Test {
 protected:
  void SetUp() override {
    trajectory_reader reader(kGrid);
    count_file(&reader, &density_, "0,0\n0,1\n0,1\n1,2\n");
    // Coordinates start at -1, so -1,-1 counts on row 0, column 0, and 1,2 on row 2, column 3.
    count_file(&reader, &density_, "1,2\r\n1,2\r\n-1,-1\r\n");
    count_file(&reader, &density_, "");
  }

  visit_density density_{kGrid};
};

TEST_F(Density, CountsEveryVisitOfEveryFile) {
  const std::vector<uint64_t> expected = {
      1, 0, 0, 0, 0,  //
      0, 1, 2, 0, 0,  //
      0, 0, 0, 3, 0,  //
      0, 0, 0, 0, 0,
  };
  EXPECT_EQ(std::vector<uint64_t>(density_.counts.begin(), density_.counts.end()), expected);
  EXPECT_EQ(density_.total(), 7u);
}

}  // namespace
