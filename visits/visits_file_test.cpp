/*
 * Checks that what the writers put on disk is what the readers take back, count for count and,
 * where the form is fixed, byte for byte. The fixture's helper sends a flat, row-by-row array to a
 * file in the test folder; the tests then compare the raw contents or parse them again, as text or
 * .npy by the name. Two tests hold the expected bytes fixed while the number of threads or the way
 * the counts are supplied changes. The last one hands malformed bytes straight to the parser and
 * compares whole messages.
 */
#include "visits/visits_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "grid/matrix_reader.h"
#include "platform/read_file.h"
#include "visits/file_test_folder.h"

namespace {

class VisitsFile : public FileTestFolder {
 protected:
  Status write(const std::vector<uint64_t>& cells, int64_t rows, int64_t columns,
               const std::string& name, int64_t threads = 4) {
    // write_visits is overloaded, so its bare name cannot be passed as an argument; the generic
    // lambda leaves the choice of overload to the call inside it.
    const auto writer = [](const auto&... arguments) { return write_visits(arguments...); };
    return write_with(writer, cells, rows, columns, name, threads);
  }
};

// A 4 by 5 grid, zero frame included.
const std::vector<uint64_t> kCounts = {
    0, 0, 0, 0, 0,  //
    0, 1, 2, 0, 0,  //
    0, 0, 0, 3, 0,  //
    0, 0, 0, 0, 0,
};

TEST_F(VisitsFile, WrittenFileReadsBackAsALandscape) {
  ASSERT_TRUE(write(kCounts, 4, 5, "d.txt").is_ok());
  EXPECT_EQ(contents("d.txt"), "0 0 0 0 0\n0 1 2 0 0\n0 0 0 3 0\n0 0 0 0 0\n");
  const std::string path = dir_ + "/d.txt";
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  space_t space;
  int64_t width = 0;
  // The status is kept and the descriptor closed before any ASSERT looks at it, because a failed
  // ASSERT returns at once and would skip the close.
  Status status = read_matrix(fd, path, &space, &width);
  close(fd);
  ASSERT_TRUE(status.is_ok()) << status.message();
  ASSERT_EQ(width, 5);
  ASSERT_EQ(space.size(), kCounts.size());
  for (std::size_t i = 0; i < space.size(); ++i) {
    EXPECT_EQ(space[i].fitness, double(kCounts[i])) << "cell " << i;
  }

  // Visits of points that stood on the frame are written, and refused as a
  // landscape.
  std::vector<uint64_t> on_frame = kCounts;
  on_frame[0] = 1;
  ASSERT_TRUE(write(on_frame, 4, 5, "d.txt").is_ok());
  const int frame_fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(frame_fd, 0);
  EXPECT_EQ(read_matrix(frame_fd, path, &space, &width).message(),
            path +
                " line 1 field 1: \"1\" is on the border: the matrix needs a zero frame, a first "
                "and last line and a first and last field of 0");
  close(frame_fd);

  // The parent folder does not exist, so the failure already comes from open, before any count is
  // written.
  const std::string nowhere = dir_ + "/missing/d.txt";
  output_file out;
  EXPECT_EQ(out.open(nowhere).message(), "create " + nowhere + ": No such file or directory");
}

// The text is formatted in pieces on several threads and written in order:
// every number of threads writes the same bytes, here over pieces of a
// column of 300000 cells.
TEST_F(VisitsFile, TextIsTheSameOnEveryNumberOfThreads) {
  const int64_t rows = 300000;
  std::vector<uint64_t> column(static_cast<std::size_t>(rows));
  // The products run from 0 to 796328073864239, so rows differ in length, from 1 to 15 digits, and
  // a piece put in the wrong place would change the bytes.
  for (int64_t row = 0; row < rows; ++row) column[std::size_t(row)] = uint64_t(row) * 2654435761u;
  const std::string expected = format_visits_text(column.data(), rows, 1);
  for (const int64_t threads : {1, 2, 3, 8, 64}) {
    ASSERT_TRUE(write(column, rows, 1, "c.txt", threads).is_ok());
    // Compared inside EXPECT_TRUE, so that a failure prints the number of threads and not two
    // texts of 300000 lines.
    EXPECT_TRUE(contents("c.txt") == expected) << threads << " threads";
  }
}

// Counts handed out in pieces are written as the same bytes as the array
// they come from, in either form and on any number of threads.
TEST_F(VisitsFile, CountsInPiecesWriteTheSameBytes) {
  const int64_t rows = 700, columns = 301;
  std::vector<uint64_t> counts(static_cast<std::size_t>(rows * columns));
  for (std::size_t k = 0; k < counts.size(); ++k) {
    // The shift spreads the counts over many magnitudes; bits pushed past the 64th are dropped,
    // which is well defined for unsigned values.
    counts[k] = (uint64_t(k) * 2654435761u) << (k % 40);
  }
  for (const char* name : {"v.npy", "v.txt"}) {
    ASSERT_TRUE(write(counts, rows, columns, name).is_ok());
    const std::string expected = contents(name);
    for (const int64_t threads : {1, 3, 40}) {
      output_file out;
      Status status = out.open(dir_ + "/" + name);
      if (status.is_ok()) {
        status = write_visits(
            [&](int64_t first, int64_t n, uint64_t* to) {
              // The bounds are checked before the copy, as a piece beyond the 210700 cells would
              // read outside the vector.
              ASSERT_GE(first, 0);
              ASSERT_LE(first + n, rows * columns);
              std::copy(counts.begin() + first, counts.begin() + first + n, to);
            },
            rows, columns, name, threads, &out);
      }
      // Commit follows only a successful write, so the status tested next is that of the first
      // step that failed.
      if (status.is_ok()) status = out.commit();
      ASSERT_TRUE(status.is_ok()) << status.message();
      EXPECT_TRUE(contents(name) == expected) << name << ", " << threads << " threads";
    }
  }
}

TEST_F(VisitsFile, NpyAndTextReadBackTheSameCounts) {
  // UINT64_MAX takes all 20 digits in text, and a reader going through double would round it.
  const std::vector<uint64_t> big = {0, UINT64_MAX, 1, uint64_t{1} << 53, 7, 0};
  for (const char* name : {"v.npy", "v.txt", "v.NPY", "v.Npy"}) {
    ASSERT_TRUE(write(big, 2, 3, name).is_ok()) << name;
    int64_t rows = 0, columns = 0;
    std::vector<uint64_t> read;
    const Status status = read_visits(dir_ + "/" + name, &rows, &columns, &read);
    ASSERT_TRUE(status.is_ok()) << name << ": " << status.message();
    EXPECT_EQ(rows, 2) << name;
    EXPECT_EQ(columns, 3) << name;
    EXPECT_EQ(read, big) << name;
  }
  // Any case of .npy is NumPy's format; any other name is text.
  EXPECT_EQ(contents("v.NPY"), contents("v.npy"));
  EXPECT_EQ(contents("v.Npy"), contents("v.npy"));
  EXPECT_TRUE(is_npy_path("V.NPY"));
  EXPECT_FALSE(is_npy_path("v.npz"));
  EXPECT_FALSE(is_npy_path("npy"));
  // The header pads the data to a 64-byte boundary, as NumPy writes it.
  const std::string npy = contents("v.npy");
  // For 2 x 3 the unpadded header is 70 bytes, padded to 128; six counts of 8 bytes make the file
  // 176.
  ASSERT_EQ(npy.size(), npy_header(2, 3).size() + 6 * 8);
  EXPECT_EQ(npy_header(2, 3).size() % 64, 0u);
  EXPECT_EQ(npy.substr(0, npy_header(2, 3).size()), npy_header(2, 3));
}

TEST_F(VisitsFile, RefusesWhatIsNoVisitsFileWithItsPlace) {
  const std::string npy_header_2x1 = npy_header(2, 1);
  struct refused_case {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"v.txt", "1 2\n3 x\n", "v.txt line 2 field 2: parsing \"x\": invalid syntax"},
      {"v.txt", "1 2\n-3 4\n", "v.txt line 2 field 1: parsing \"-3\": invalid syntax"},
      {"v.txt", "18446744073709551616\n",
       "v.txt line 1 field 1: parsing \"18446744073709551616\": value out of range"},
      {"v.txt", "1 2 3\n4 5\n", "v.txt line 2: 2 fields, but line 1 has 3 fields"},
      {"v.npy", "1 2\n", "v.npy: not a .npy file"},
      {"v.npy", npy_header_2x1 + std::string(8, '\0'),
       "v.npy: the data does not hold the 2 x 1 values its header announces"},
      {"v.npy",
       [] {
         // The replacement has the same length, so the header's length field still holds and the 8
         // data bytes fit one cell: only the element type is left to refuse.
         std::string header = npy_header(1, 1);
         header.replace(header.find("<u8"), 3, "<f8");
         return header + std::string(8, '\0');
       }(),
       "v.npy: not a 2-D little-endian uint64 array in C order"},
  };
  for (const refused_case& test : cases) {
    int64_t rows = 0, columns = 0;
    std::vector<uint64_t> visits;
    EXPECT_EQ(parse_visits(test.bytes, test.name, &rows, &columns, &visits).message(), test.error)
        << test.bytes;
  }
}

}  // namespace
