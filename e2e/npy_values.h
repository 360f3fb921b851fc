// The values of a .npy file that a program wrote, checked against the
// header this project's writers give it (version 1.0, C order, the header
// padded to 64 bytes). Test code: a mismatch is a gtest failure.
#ifndef RANDOM_MOVE_E2E_NPY_VALUES_H_
#define RANDOM_MOVE_E2E_NPY_VALUES_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The values of a .npy of 64-bit values after its header, checking the
// header's type (`descr`, as "<u8" or "<f8") and shape; zeros where the
// file's size does not fit the shape.
template <class T>
std::vector<T> npy_values(const std::string& bytes, const std::string& descr, int64_t rows,
                          int64_t columns) {
  static_assert(sizeof(T) == 8);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
  const std::size_t cells = static_cast<std::size_t>(rows * columns);
  if (bytes.size() < 10) return std::vector<T>(cells);
  const std::size_t header_bytes = static_cast<unsigned char>(bytes[8]) |
                                   static_cast<std::size_t>(static_cast<unsigned char>(bytes[9]))
                                       << 8;
  EXPECT_EQ((10 + header_bytes) % 64, 0u);
  const std::string header = "{'descr': '" + descr + "', 'fortran_order': False, 'shape': (" +
                             std::to_string(rows) + ", " + std::to_string(columns) + "), }";
  EXPECT_EQ(bytes.substr(10, header.size()), header);
  EXPECT_EQ(bytes.size(), 10 + header_bytes + cells * 8);
  std::vector<T> values(cells);
  if (bytes.size() == 10 + header_bytes + cells * 8) {
    std::memcpy(values.data(), bytes.data() + 10 + header_bytes, cells * 8);
  }
  return values;
}

#endif  // RANDOM_MOVE_E2E_NPY_VALUES_H_
