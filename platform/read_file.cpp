// Whole-file reading. The file itself is never mapped: it could be truncated
// under us, and reading a vanished page would kill the process. A file that
// shrinks while it is read simply ends early.
#include "platform/read_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/fatal.h"
#include "platform/huge_pages.h"

namespace {

// A pipe starts here and doubles.
constexpr std::size_t kFirstPipeCapacity = std::size_t{64} << 10;

Status read_error(std::string_view path, int errno_value) {
  return Status::error(path_error("read", path, errno_value));
}

// A regular file's size now, or -1 for anything else.
off_t regular_size(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

// The capacity to start with: a regular file's size plus one byte, so that
// the read returning 0 at its end finds room and nothing grows.
std::size_t first_capacity(off_t size) {
  return size > 0 ? static_cast<std::size_t>(size) + 1 : kFirstPipeCapacity;
}

}  // namespace

file_bytes::file_bytes(file_bytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

file_bytes& file_bytes::operator=(file_bytes&& other) noexcept {
  if (this != &other) {
    huge_pages_free(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

file_bytes::~file_bytes() { huge_pages_free(data_, capacity_); }

bool file_bytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  std::size_t rounded = huge_pages_size(capacity);
  if (rounded == 0) return false;
  auto* memory = static_cast<char*>(huge_pages_allocate(rounded));
  if (memory == nullptr) return false;
  if (size_ != 0) std::memcpy(memory, data_, size_);
  huge_pages_free(data_, capacity_);
  data_ = memory;
  capacity_ = rounded;
  return true;
}

Status read_file(int fd, std::string_view path, file_bytes* out) {
  *out = file_bytes();
  const off_t size_at_start = regular_size(fd);
  if (!out->reserve(first_capacity(size_at_start))) return read_error(path, ENOMEM);
  for (;;) {
    if (out->size() == out->capacity()) {
      std::size_t doubled = out->capacity() * 2;
      if (doubled < out->capacity() || !out->reserve(doubled)) return read_error(path, ENOMEM);
    }
    ssize_t got = read(fd, out->writable() + out->size(), out->capacity() - out->size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_error(path, errno);
    }
    if (got == 0) {
      // A file truncated while it was read can hand over bytes past its new
      // end, even zeros where the kernel had already dropped the page; what
      // it holds now is its first size_at_end bytes, unchanged. (/proc and
      // sysfs files, whose size never changes, are left alone.)
      const off_t size_at_end = regular_size(fd);
      if (size_at_end >= 0 && size_at_end < size_at_start &&
          static_cast<std::size_t>(size_at_end) < out->size()) {
        out->set_size(static_cast<std::size_t>(size_at_end));
      }
      return Status::ok();
    }
    out->set_size(out->size() + static_cast<std::size_t>(got));
  }
}
