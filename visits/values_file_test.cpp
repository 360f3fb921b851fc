// Float64 values written as text read back, through the landscape reader
// and this library's own, to the same bits; as .npy, NumPy's header for
// '<f8' and the bytes; a visit-type file of either kind is read as what it
// holds.
#include "visits/values_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "grid/matrix_reader.h"
#include "platform/read_file.h"
#include "visits/file_test_folder.h"
#include "visits/visits_file.h"

namespace {

class ValuesFile : public FileTestFolder {
 protected:
  // Writes the cells through the fixture's output helper. The writer gets the bare name and not
  // the full path; its ending is what chooses between text and .npy.
  Status write(const std::vector<double>& cells, int64_t rows, int64_t columns,
               const std::string& name, int64_t threads = 4) {
    const auto writer = [](const auto&... arguments) { return write_values(arguments...); };
    return write_with(writer, cells, rows, columns, name, threads);
  }
};

TEST_F(ValuesFile, TextIsTheShortestDecimalAndReadsBackToTheSameBits) {
  // Four rows of three. A whole number is written without a decimal point, a third needs 16
  // digits, and 2.5e-300 takes the exponent form because that is shorter.
  const std::vector<double> small = {0, 0, 0, 0, 0.1, 1.0 / 3, 0, 2.5e-300, 7, 0, 0, 0};
  ASSERT_TRUE(write(small, 4, 3, "v.txt").is_ok());
  EXPECT_EQ(contents("v.txt"), "0 0 0\n0 0.1 0.3333333333333333\n0 2.5e-300 7\n0 0 0\n");

  // Values of every magnitude inside a zero frame, read back as a landscape.
  const int64_t rows = 40, columns = 30;
  std::vector<double> values(static_cast<std::size_t>(rows * columns), 0.0);
  std::mt19937_64 bits(3);
  // The loops leave out the first and last row and column, which keep the zeros of the frame.
  for (int64_t y = 1; y + 1 < rows; ++y) {
    for (int64_t x = 1; x + 1 < columns; ++x) {
      // Shifting by 11 leaves 53 random bits, as many as a double holds exactly, so the values
      // tend to need all their digits. The exponent added runs from -150 to 49.
      values[static_cast<std::size_t>(y * columns + x)] =
          std::ldexp(static_cast<double>(bits() >> 11), static_cast<int>(bits() % 200) - 150);
    }
  }
  ASSERT_TRUE(write(values, rows, columns, "big.txt", 3).is_ok());
  const std::string path = dir_ + "/big.txt";
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  space_t space;
  int64_t width = 0;
  const Status status = read_matrix(fd, path, &space, &width);
  close(fd);
  ASSERT_TRUE(status.is_ok()) << status.message();
  ASSERT_EQ(width, columns);
  ASSERT_EQ(space.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Comparing bytes is stricter than ==, which would let 0.0 pass for -0.0.
    EXPECT_EQ(std::memcmp(&space[i].fitness, &values[i], 8), 0) << "cell " << i;
  }
  // Any number of threads writes the same bytes.
  const std::string expected = format_values_text(values.data(), rows, columns);
  // write_rows limits a batch to 32 pieces, so 64 asks for more threads than it will use.
  for (const int64_t threads : {1, 2, 64}) {
    ASSERT_TRUE(write(values, rows, columns, "big.txt", threads).is_ok());
    EXPECT_TRUE(contents("big.txt") == expected) << threads << " threads";
  }
}

TEST_F(ValuesFile, NpyIsLittleEndianFloat64) {
  // The -0.0 differs from 0 in its sign bit alone, which the byte comparison at the end would
  // notice.
  const std::vector<double> values = {0, 1.5, -0.0, 1e300, 0.1, 3};
  ASSERT_TRUE(write(values, 2, 3, "v.npy").is_ok());
  const std::string header = npy_float64_header(2, 3);
  // The data follows the header directly, so a header length that is a multiple of 64 puts the
  // data on a 64-byte boundary.
  EXPECT_EQ(header.size() % 64, 0u);
  EXPECT_NE(header.find("{'descr': '<f8', 'fortran_order': False, 'shape': (2, 3), }"),
            std::string::npos);
  const std::string npy = contents("v.npy");
  ASSERT_EQ(npy.size(), header.size() + 6 * 8);
  EXPECT_EQ(npy.substr(0, header.size()), header);
  EXPECT_EQ(std::memcmp(npy.data() + header.size(), values.data(), 6 * 8), 0);
}

TEST_F(ValuesFile, ReadBackToTheSameBitsAndEitherKindIsKnownByWhatItHolds) {
  const std::vector<double> values = {0, 1.5, 0.1, 1e300, 1.0 / 3, 5e-324, 2, 0, 7e22};
  // "v.NPY" has the ending in capitals: whichever form the writer picks for it, the readers must
  // pick the same one and return the same bits.
  for (const char* name : {"v.npy", "v.txt", "v.NPY"}) {
    ASSERT_TRUE(write(values, 3, 3, name).is_ok()) << name;
    int64_t rows = 0, columns = 0;
    std::vector<double> read;
    Status status = read_values(dir_ + "/" + name, &rows, &columns, &read);
    ASSERT_TRUE(status.is_ok()) << name << ": " << status.message();
    EXPECT_EQ(rows, 3) << name;
    EXPECT_EQ(columns, 3) << name;
    ASSERT_EQ(read.size(), values.size()) << name;
    EXPECT_EQ(std::memcmp(read.data(), values.data(), values.size() * 8), 0) << name;
    // The general reader is not told the type. It must set float64 by itself, fill `values` and
    // leave `counts` empty.
    visit_file file;
    status = read_visit_file(dir_ + "/" + name, &file);
    ASSERT_TRUE(status.is_ok()) << name << ": " << status.message();
    EXPECT_TRUE(file.float64) << name;
    EXPECT_TRUE(file.counts.empty()) << name;
    EXPECT_EQ(std::memcmp(file.values.data(), values.data(), values.size() * 8), 0) << name;
  }
  // Counts, and text of whole numbers, are counts.
  const std::vector<uint64_t> counts = {0, UINT64_MAX, 3, 4};
  // The largest count, 2^64 - 1, has no exact double, so a detour through float64 on the way to
  // `counts` would change it.
  struct counts_case {
    const char* name;
    std::string bytes;
  } cases[] = {{"c.txt", "0 18446744073709551615\n3 4\n"},
               {"c.npy", [&] {
                  // The body is the four counts as they lie in memory, 4 * 8 = 32 bytes, appended
                  // to the header for a 2 x 2 array.
                  std::string npy = npy_header(2, 2);
                  npy.append(reinterpret_cast<const char*>(counts.data()), 32);
                  return npy;
                }()}};
  for (const counts_case& c : cases) {
    visit_file file;
    const Status status = parse_visit_file(c.bytes, c.name, &file);
    ASSERT_TRUE(status.is_ok()) << c.name << ": " << status.message();
    EXPECT_FALSE(file.float64) << c.name;
    EXPECT_EQ(file.counts, counts) << c.name;
    EXPECT_EQ(file.rows, 2);
    EXPECT_EQ(file.columns, 2);
  }
  // What is neither.
  const std::string f8 = npy_float64_header(1, 1) + std::string(8, '\0');
  std::string big_endian = f8;
  // The replacement has the same length, so the header stays well formed and the byte order is the
  // only thing left to refuse.
  big_endian.replace(big_endian.find("<f8"), 3, ">f8");
  struct refused_case {
    const char* name;
    std::string bytes;
    std::string error;
  } refused[] = {
      {"v.txt", "1 2.5\n3 x\n", "v.txt line 2 field 2: parsing \"x\": invalid syntax"},
      {"v.txt", "1 2.5\n3\n", "v.txt line 2: 1 fields, but line 1 has 2 fields"},
      {"v.npy", big_endian, "v.npy: not a 2-D little-endian uint64 or float64 array in C order"},
      {"v.npy", "1.5\n", "v.npy: not a .npy file"},
  };
  for (const refused_case& test : refused) {
    visit_file file;
    EXPECT_EQ(parse_visit_file(test.bytes, test.name, &file).message(), test.error) << test.bytes;
  }
  int64_t rows = 0, columns = 0;
  std::vector<double> read;
  // parse_values takes float64 only: it refuses a header for counts, which parse_visit_file
  // accepts. The last check passes a float64 header with the same eight bytes after it.
  EXPECT_EQ(parse_values(npy_header(1, 1) + std::string(8, '\0'), "u.npy", &rows, &columns, &read)
                .message(),
            "u.npy: not a 2-D little-endian float64 array in C order");
  EXPECT_TRUE(parse_values(f8, "f.npy", &rows, &columns, &read).is_ok());
}

// Written in parts of any number of rows, text or .npy: write_values' bytes.
TEST_F(ValuesFile, RowsWrittenInPartsAreTheWholeFilesBytes) {
  const int64_t rows = 7, columns = 5;
  std::vector<double> values(static_cast<std::size_t>(rows * columns));
  // Every value is different, so a row that is lost, repeated or out of place changes the file.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = 1.0 / static_cast<double>(i + 1);
  for (const std::string name : {"v.txt", "v.npy"}) {
    ASSERT_TRUE(write(values, rows, columns, name).is_ok());
    const std::string whole = contents(name);
    // Takes the same arguments as write_values, so that write_with can use it as a writer.
    const auto in_parts = [&](const double* cells, int64_t n, int64_t width,
                              const std::string& path, int64_t threads, output_file* out) {
      // The header comes first and once, with the full number of rows, since the parts after it do
      // not carry the total. For text it writes nothing.
      Status status = write_values_header(n, width, path, out);
      // 0 + 2 + 1 + 4 = 7 rows. The part of no rows must add nothing to the file, not even a line
      // end.
      for (const int64_t part : {int64_t{0}, int64_t{2}, int64_t{1}, int64_t{4}}) {
        // After a failure the remaining parts are skipped, so the first error is the one returned.
        if (status.is_ok()) status = write_value_rows(cells, part, width, path, threads, out);
        // Moves on by whole rows: after the part of 2 rows, by 2 * 5 = 10 values.
        cells += part * width;
      }
      return status;
    };
    ASSERT_TRUE(write_with(in_parts, values, rows, columns, name, 2).is_ok());
    EXPECT_TRUE(contents(name) == whole) << name;
  }
}

}  // namespace
