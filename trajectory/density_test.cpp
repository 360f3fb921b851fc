#include "trajectory/density.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "grid/matrix_reader.h"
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
    count_file(&reader, &density_, "1,2\r\n1,2\r\n-1,-1\r\n");
    count_file(&reader, &density_, "");
  }

  visit_density density_{kGrid};
};

const char kExpected[] =
    "1 0 0 0 0\n"
    "0 1 2 0 0\n"
    "0 0 0 3 0\n"
    "0 0 0 0 0\n";

TEST_F(Density, CountsEveryVisitOfEveryFile) {
  EXPECT_EQ(format_density(density_), kExpected);
  EXPECT_EQ(density_.total(), 7u);
}

TEST_F(Density, WrittenFileReadsBackAsALandscape) {
  char pattern[] = "/tmp/rm_plot_density_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string path = dir + "/d.txt";
  // A landscape has a zero frame: visits of points that stood on the frame
  // are written, and refused as a landscape.
  ASSERT_TRUE(write_density(density_, path).is_ok());
  space_t refused;
  int64_t refused_width = 0;
  int frame_fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(frame_fd, 0);
  EXPECT_EQ(read_matrix(frame_fd, path, &refused, &refused_width).message(),
            path + " line 1 field 1: \"1\" is on the border: the matrix needs a zero frame, a first "
                   "and last line and a first and last field of 0");
  close(frame_fd);
  density_.counts[0] = 0;
  ASSERT_TRUE(write_density(density_, path).is_ok());

  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  space_t space;
  int64_t width = 0;
  Status status = read_matrix(fd, path, &space, &width);
  close(fd);
  ASSERT_TRUE(status.is_ok()) << status.message();
  ASSERT_EQ(width, kGrid.columns);
  ASSERT_EQ(space.size(), density_.counts.size());
  for (std::size_t i = 0; i < space.size(); ++i) {
    EXPECT_EQ(space[i].fitness, double(density_.counts[i])) << "cell " << i;
  }

  const std::string nowhere = dir + "/missing/d.txt";
  EXPECT_EQ(write_density(density_, nowhere).message(),
            "create " + nowhere + ": No such file or directory");
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
