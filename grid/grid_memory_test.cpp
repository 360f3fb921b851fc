// The grid's memory: the reader takes it once, for the grid it keeps, and
// grids on a taken block never free it nor share it with a copy.
#include "grid/grid_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "grid/grid.h"
#include "grid/matrix_reader.h"
#include "platform/fresh_pages.h"

namespace {

// A block of fresh pages, handed out on request and counted; `decline`
// gives nothing instead, as a job does whose grid is the reader's own.
class test_memory : public grid_memory {
 public:
  explicit test_memory(bool decline = false) : decline_(decline) {}
  ~test_memory() { fresh_pages_free(block_, kBytes); }

  void* take(std::size_t cells, std::size_t cell_bytes) override {
    takes.push_back({cells, cell_bytes});
    if (decline_ || cells * cell_bytes > kBytes) return nullptr;
    return block_;
  }

  static constexpr std::size_t kBytes = 1 << 16;
  void* block() const { return block_; }
  std::vector<std::pair<std::size_t, std::size_t>> takes;

 private:
  bool decline_;
  void* block_ = fresh_pages_allocate(kBytes);
};

struct read_case {
  std::string name;
  std::string text;
  bool ok;
  std::size_t cells_taken;  // 0: nothing taken
};

TEST(GridMemory, TheReaderTakesMemoryOnceForTheGridItKeeps) {
  const read_case cases[] = {
      {"good", "0 0 0\n0 5 0\n0 0 0\n", true, 9},
      {"empty", "", true, 0},
      {"fault after sizing", "0 0 0\n0 x 0\n0 0 0\n", false, 9},
      // More cells counted than the text can hold: sized by the text, on
      // pages of the reader's own, and certain to fail.
      {"rows miscounted", "0 0 0 0 0\n0\n0\n0\n0\n", false, 0},
  };
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_memory memory;
    space_t space;
    int64_t width = 0;
    Status status = parse_matrix(c.text, "m.txt", &memory, &space, &width, every_cpu_plan());
    EXPECT_EQ(status.is_ok(), c.ok) << status.message();
    if (c.cells_taken == 0) {
      EXPECT_TRUE(memory.takes.empty());
      continue;
    }
    ASSERT_EQ(memory.takes.size(), 1u);
    EXPECT_EQ(memory.takes[0].first, c.cells_taken);
    EXPECT_EQ(memory.takes[0].second, sizeof(dot_t));
    if (c.ok) {
      EXPECT_EQ(static_cast<void*>(space.data()), memory.block());
      EXPECT_EQ(space.size(), c.cells_taken);
      EXPECT_EQ(space[4].fitness, 5);
    }
  }
}

// The same memory serves a plain array of 8-byte fitness values.
TEST(GridMemory, FitnessValuesTakeEightBytesACell) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const std::string text = "0 0 0\n0 5 0\n0 0 0\n";
  ASSERT_EQ(write(pipe_fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(pipe_fds[1]);
  test_memory memory;
  fitness_values values;
  int64_t width = 0;
  Status status = read_matrix_values(pipe_fds[0], "m.txt", &memory, &values, &width);
  close(pipe_fds[0]);
  ASSERT_TRUE(status.is_ok()) << status.message();
  ASSERT_EQ(memory.takes.size(), 1u);
  EXPECT_EQ(memory.takes[0], std::make_pair(std::size_t{9}, sizeof(double)));
  EXPECT_EQ(static_cast<void*>(values.data()), memory.block());
  EXPECT_EQ(values[4], 5);
}

// A memory that gives nothing leaves the grid on fresh pages of its own,
// with the same cells.
TEST(GridMemory, DeclinedMemoryLeavesTheGridItsOwnPages) {
  test_memory memory(true);
  space_t space;
  int64_t width = 0;
  ASSERT_TRUE(
      parse_matrix("0 0 0\n0 5 0\n0 0 0\n", "m.txt", &memory, &space, &width, every_cpu_plan())
          .is_ok());
  EXPECT_EQ(memory.takes.size(), 1u);
  EXPECT_NE(static_cast<void*>(space.data()), memory.block());
  ASSERT_EQ(space.size(), 9u);
  EXPECT_EQ(space[4].fitness, 5);
  EXPECT_EQ(width, 3);
}

// A grid on a block: moving it keeps the block, a copy gets pages of its
// own, and neither frees the block (writing to it afterwards would fault).
TEST(GridMemory, AGridOnABlockMovesWithItAndCopiesLeaveIt) {
  test_memory memory;
  std::vector<double> values;
  {
    space_t space;
    place_cells(memory.block(), 10, &space);
    ASSERT_EQ(static_cast<void*>(space.data()), memory.block());
    space[3].fitness = 7;
    space_t copy = space;
    EXPECT_NE(static_cast<void*>(copy.data()), memory.block());
    EXPECT_EQ(copy[3].fitness, 7);
    copy[3].fitness = 8;
    EXPECT_EQ(space[3].fitness, 7);
    space_t moved;
    moved = std::move(space);
    EXPECT_EQ(static_cast<void*>(moved.data()), memory.block());
    // Growing past the block is refused, not moved elsewhere unseen.
    EXPECT_THROW(moved.resize(test_memory::kBytes / sizeof(dot_t) + 1), std::bad_alloc);
  }
  std::memset(memory.block(), 0, test_memory::kBytes);
  // The same block serves a plain array of fitness values.
  std::vector<double, grid_allocator<double>> fitness;
  place_cells(memory.block(), 100, &fitness);
  EXPECT_EQ(static_cast<void*>(fitness.data()), memory.block());
  EXPECT_EQ(fitness[99], 0);
}

}  // namespace
