/*
 * These tests drive the reader from text in memory and from real files, and compare the cell
 * indices and the failure messages it gives back. In the in-memory tests the batches are joined
 * into one vector, so the way the text was split into chunks cannot show in the result. The
 * boundary and file-order tests run both with no workers, where the calling thread parses, and
 * with several. Readers are reused from one input to the next, also after a failure, so nothing of
 * an earlier input may remain in them.
 */
#include "trajectory/trajectory_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// A 5 by 5 grid: interior coordinates run from -1 to 3 on both axes.
constexpr grid_shape kGrid = {5, 5};

// Appends each batch to `cells` without clearing it first, so callers pass an empty vector. The
// name "t.txt" is no real file; it only appears in messages.
Status parse_all(trajectory_reader* reader, const std::string& text, std::vector<int64_t>* cells,
                 std::size_t piece_bytes = SIZE_MAX) {
  return reader->parse(
      text, "t.txt",
      [cells](std::span<const int64_t> batch) {
        cells->insert(cells->end(), batch.begin(), batch.end());
      },
      piece_bytes);
}

struct accepted_case {
  std::string text;
  std::vector<int64_t> cells;
};

TEST(TrajectoryReader, AcceptedLines) {
  // On five columns a cell is (x + 1) * 5 + (y + 1): "1,2" gives 2 * 5 + 3 = 13, and "+1,003"
  // gives 2 * 5 + 4 = 14.
  const accepted_case cases[] = {
      {"0,0\n1,2\n", {6, 13}},
      {"-1,-1\n3,3\n", {0, 24}},    // the frame's corners lie on the grid
      {"0,0\r\n2,1\r\n", {6, 17}},  // CR LF reads like LF
      {"0,0\n2,1", {6, 17}},        // a last line without a line end
      {"0,0\n2,1\r", {6, 17}},
      {"+1,003\n", {14}},  // decimal, leading zeros included
      {"0000000000000000000000000001,0\n", {11}},
      {"", {}},
  };
  trajectory_reader reader(kGrid);
  for (const accepted_case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int64_t> cells;
    Status status = parse_all(&reader, c.text, &cells);
    ASSERT_TRUE(status.is_ok()) << status.message();
    EXPECT_EQ(cells, c.cells);
  }
}

// Coordinates of five digits and more, on grids wider than 10^4 cells.
TEST(TrajectoryReader, AcceptsLongCoordinates) {
  // Interior coordinates run from -1 to 100000 here, so "99999,100000" is in the last column, and
  // its index of about 10^10 needs more than 32 bits.
  const grid_shape wide = {100002, 100002};
  trajectory_reader reader(wide);
  std::vector<int64_t> cells;
  Status status = parse_all(&reader, "99999,100000\n12345,-1\n000000000042,7\n", &cells);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_EQ(cells, (std::vector<int64_t>{100000 * wide.columns + 100001, 12346 * wide.columns,
                                         43 * wide.columns + 8}));
}

struct refused_case {
  std::string text;
  std::string message;
};

TEST(TrajectoryReader, RefusedLinesNameTheFileAndLine) {
  const std::string not_position = " is not a position \"x,y\" of two decimal integers";
  const std::string outside =
      " lies outside the grid, whose x runs from -1 to 3 and y from -1 to 3";
  // A well-formed number that is too large for 64 bits is still a position, so it is refused as
  // outside the grid and not as malformed. The line of 1000 sevens is longer than kLongestLine;
  // its quote stops at 60 bytes, with the dots after the closing quotation mark.
  const refused_case cases[] = {
      {"1,2\n3;4\n", "t.txt line 2: \"3;4\"" + not_position},
      {"1,2\n\n1,1\n", "t.txt line 2: \"\"" + not_position},
      {"1,2\n\n", "t.txt line 2: \"\"" + not_position},
      {"1, 2\n", "t.txt line 1: \"1, 2\"" + not_position},
      {" 1,2\n", "t.txt line 1: \" 1,2\"" + not_position},
      {"1,2,3\n", "t.txt line 1: \"1,2,3\"" + not_position},
      {"1.0,2\n", "t.txt line 1: \"1.0,2\"" + not_position},
      {"0x1,2\n", "t.txt line 1: \"0x1,2\"" + not_position},
      {"1,\n", "t.txt line 1: \"1,\"" + not_position},
      {"-,1\n", "t.txt line 1: \"-,1\"" + not_position},
      {"1 2\n", "t.txt line 1: \"1 2\"" + not_position},
      {"1,2\r\r\n", "t.txt line 1: \"1,2\\r\"" + not_position},
      {"\xef\xbb\xbf"
       "1,2\n",
       "t.txt line 1: \"\\ufeff1,2\"" + not_position},
      {std::string("1,\0"
                   "2\n",
                   5),
       "t.txt line 1: \"1,\\x002\"" + not_position},
      {std::string(1000, '7'), "t.txt line 1: \"" + std::string(60, '7') + "\"..." + not_position},
      {"0,0\n4,0\n", "t.txt line 2: position \"4,0\"" + outside},
      {"-2,0\n", "t.txt line 1: position \"-2,0\"" + outside},
      {"0,4\n", "t.txt line 1: position \"0,4\"" + outside},
      {"0,-2\n", "t.txt line 1: position \"0,-2\"" + outside},
      {"99999999999999999999999,0\n",
       "t.txt line 1: position \"99999999999999999999999,0\"" + outside},
      {"-9223372036854775808,0\n", "t.txt line 1: position \"-9223372036854775808,0\"" + outside},
  };
  // One reader serves all the cases: run() takes back every chunk in flight even after a failure,
  // so the next parse starts with an empty queue.
  trajectory_reader reader(kGrid);
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int64_t> cells;
    Status status = parse_all(&reader, c.text, &cells);
    ASSERT_FALSE(status.is_ok());
    EXPECT_EQ(status.message(), c.message);
  }
}

// Lines cut by chunk ends and by short reads, as from a pipe, read the same
// as whole ones, and line numbers run on across chunks.
TEST(TrajectoryReader, ChunkAndReadBoundariesDoNotMatter) {
  const grid_shape grid = {1002, 1002};
  // The fixed seed gives the same walk on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(-1, 1000);
  std::string text;
  std::vector<int64_t> expected;
  for (int line = 0; line < 3000; ++line) {
    const int x = coordinate(random), y = coordinate(random);
    // Every third line ends in CR LF, so that a cut can also fall between the two characters.
    text += std::to_string(x) + "," + std::to_string(y) + (line % 3 == 0 ? "\r\n" : "\n");
    expected.push_back(int64_t(x + 1) * grid.columns + (y + 1));
  }
  for (const unsigned workers : {0u, 3u}) {
    // 512 bytes is the smallest chunk the constructor accepts. The 3000 lines take at least 4
    // bytes each, 12000 in all, so the text spans more than twenty chunks.
    trajectory_reader reader(grid, workers, 2 * trajectory_reader::kLongestLine);
    // The piece is the most one read returns: a single byte, sizes that do not divide the chunk of
    // 512, and no limit.
    for (const std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(300), SIZE_MAX}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, pieces of " + std::to_string(piece));
      std::vector<int64_t> cells;
      Status status = parse_all(&reader, text, &cells, piece);
      ASSERT_TRUE(status.is_ok()) << status.message();
      EXPECT_EQ(cells, expected);
      cells.clear();
      status = parse_all(&reader, text + "5,5\n-2,0\nbad\n", &cells, piece);
      EXPECT_EQ(status.message(),
                "t.txt line 3002: position \"-2,0\" lies outside the grid, whose x runs from -1 "
                "to 1000 and y from -1 to 1000");
    }
  }
}

class TrajectoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/rm_plot_reader_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  // Returns the full path, which is what read_files takes and what its messages quote.
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return path;
  }

  std::string dir_;
};

// Files come in order with their numbers, and the first failure in that
// order is the one reported, however far the parsing has run ahead.
TEST_F(TrajectoryFile, ReadsFilesInOrderAndStopsAtTheFirstFailure) {
  std::string long_walk;
  // 20000 lines of 4 bytes are 80000 bytes, about twenty chunks of 4096, so several chunks can be
  // in flight when the bad line is reached.
  for (int i = 0; i < 20000; ++i) long_walk += "1,1\n";
  // The empty p1.txt must still be announced. p3.txt does not exist, but its open failure comes
  // after the bad line in p2.txt and so must stay unreported.
  const std::vector<std::string> paths = {write("p0.txt", "0,0\n0,1\n"), write("p1.txt", ""),
                                          write("p2.txt", long_walk + "3,3\n1,x\n"),
                                          dir_ + "/p3.txt"};
  for (const unsigned workers : {0u, 4u}) {
    SCOPED_TRACE(workers);
    trajectory_reader reader(kGrid, workers, 4096);
    std::vector<int64_t> events;  // -1 - k when file k starts, then its cells
    // Atomic because any_order runs on several workers at once. It is complete when read_files
    // returns, since run() has by then waited for every chunk.
    std::atomic<int64_t> counted{0};
    trajectory_sink sink;
    // Cell indices are never negative, so -1 - k cannot be mistaken for a cell.
    sink.on_file = [&](std::size_t k) { events.push_back(-1 - int64_t(k)); };
    sink.in_order = [&](std::span<const int64_t> cells) {
      events.insert(events.end(), cells.begin(), cells.end());
    };
    sink.any_order = [&](std::span<const int64_t> cells) {
      for (const int64_t cell : cells) counted += cell;
    };
    Status status = reader.read_files(paths, sink);
    EXPECT_EQ(status.message(),
              paths[2] + " line 20002: \"1,x\" is not a position \"x,y\" of two decimal integers");
    ASSERT_GE(events.size(), 5u);
    // File 0 starts (-1) and gives cells 6 and 7, file 1 starts (-2) and gives none, and file 2
    // starts (-3).
    EXPECT_EQ(std::vector<int64_t>(events.begin(), events.begin() + 5),
              (std::vector<int64_t>{-1, 6, 7, -2, -3}));
    // "1,1" is cell 2 * 5 + 2 = 12. The "3,3" before the bad line would be 24, but finish() hands
    // on no positions from a chunk with a faulty line, so everything after the first five events
    // is 12.
    EXPECT_EQ(std::count(events.begin(), events.end(), 12), int64_t(events.size()) - 5);
    // The unordered batches hold at least what came in order; they may hold
    // more, parsed beyond the failure.
    EXPECT_GE(counted.load(), 6 + 7 + 12 * (int64_t(events.size()) - 5));
  }
}

TEST_F(TrajectoryFile, UnreadableFilesAreNamed) {
  trajectory_reader reader(kGrid);
  const std::string missing[] = {dir_ + "/p9.txt"};
  // An empty sink is allowed: the reader then only checks the file.
  const Status not_there = reader.read_files(missing, {});
  EXPECT_EQ(not_there.message(), "open " + missing[0] + ": No such file or directory");
  EXPECT_EQ(not_there.kind(), status_kind::kIo);
  EXPECT_EQ(not_there.errno_value(), ENOENT);
  const std::string directory[] = {dir_};
  const Status unreadable = reader.read_files(directory, {});
  EXPECT_EQ(unreadable.message(), "read " + dir_ + " at line 1: Is a directory");
  EXPECT_EQ(unreadable.kind(), status_kind::kIo);
  EXPECT_EQ(unreadable.errno_value(), EISDIR);
}

}  // namespace
