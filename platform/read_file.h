// Reading a whole input file, regular or a pipe, into memory, with a failure
// to read reported as a value naming the path and the system's reason.
#ifndef RANDOM_MOVE_PLATFORM_READ_FILE_H_
#define RANDOM_MOVE_PLATFORM_READ_FILE_H_

#include <cstddef>
#include <string_view>

#include "base/status.h"

// The bytes of a file, held in fresh pages of their own.
class file_bytes {
 public:
  file_bytes() = default;
  file_bytes(const file_bytes&) = delete;
  file_bytes& operator=(const file_bytes&) = delete;
  file_bytes(file_bytes&& other) noexcept;
  file_bytes& operator=(file_bytes&& other) noexcept;
  ~file_bytes();

  std::string_view view() const { return {data_, size_}; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Used by read_file: makes room for at least `capacity` bytes, keeping the
  // first size() of them.
  bool reserve(std::size_t capacity);
  char* writable() { return data_; }
  std::size_t capacity() const { return capacity_; }
  void set_size(std::size_t size) { size_ = size; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Reads from `fd` until the end of the file. A regular file is sized once
// from fstat; a pipe grows the buffer as it comes. A read failure is an error
// "read PATH: reason".
Status read_file(int fd, std::string_view path, file_bytes* out);

#endif  // RANDOM_MOVE_PLATFORM_READ_FILE_H_
