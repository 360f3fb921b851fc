// Whole-file reading. The file itself is never mapped: it could be truncated
// under us, and reading a vanished page would kill the process. A file that
// shrinks while it is read simply ends early. A large regular file is read
// in pieces on every CPU at once, each thread copying (and so first
// touching) its own part of the buffer; the bytes are those a read from the
// start would give.
#include "platform/read_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/path_error.h"
#include "platform/fresh_pages.h"
#include "platform/parallel.h"

namespace {

// A pipe starts here and doubles.
constexpr std::size_t kFirstPipeCapacity = std::size_t{64} << 10;

Status read_error(std::string_view path, int errno_value) {
  return path_failure("read", path, errno_value);
}

// No memory for the bytes: told as the read's failure, of the kind it is.
Status no_memory(std::string_view path) {
  return Status::out_of_memory(path_error("read", path, ENOMEM));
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

// Below this one thread reads the file faster than starting others.
constexpr off_t kPiecesFrom = off_t{2} << 20;
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

struct piece_read {
  std::size_t got = 0;
  int error = 0;
};

// Reads [offset, offset + length) with pread until it is whole, the file
// ends or a read fails.
piece_read read_piece(int fd, char* to, std::size_t length, off_t offset) {
  piece_read piece;
  while (piece.got < length) {
    const ssize_t got =
        pread(fd, to + piece.got, length - piece.got, offset + static_cast<off_t>(piece.got));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) piece.error = errno;
    if (got <= 0) break;
    piece.got += static_cast<std::size_t>(got);
  }
  return piece;
}

// The `size` bytes from the file offset `start` on, read in pieces at once.
// What one read after another would give is kept: the pieces in order up to
// the first that is cut short (the file shrank), or the failure of the first
// that failed before. The file offset is left after the bytes kept, for
// reading on from there.
Status read_in_pieces(int fd, off_t start, std::size_t size, std::string_view path,
                      file_bytes* out) {
  const int64_t pieces = static_cast<int64_t>((size + kPieceBytes - 1) / kPieceBytes);
  std::vector<piece_read> reads(static_cast<std::size_t>(pieces));
  char* buffer = out->writable();
  run_pieces(pieces, usable_cpus(), [&](int64_t k) {
    const std::size_t offset = static_cast<std::size_t>(k) * kPieceBytes;
    reads[k] = read_piece(fd, buffer + offset, std::min(kPieceBytes, size - offset),
                          start + static_cast<off_t>(offset));
  });
  std::size_t kept = 0;
  for (int64_t k = 0; k < pieces; ++k) {
    const std::size_t length = std::min(kPieceBytes, size - kept);
    kept += reads[k].got;
    if (reads[k].got == length) continue;
    if (reads[k].error != 0) return read_error(path, reads[k].error);
    break;
  }
  out->set_size(kept);
  if (lseek(fd, start + static_cast<off_t>(kept), SEEK_SET) < 0) return read_error(path, errno);
  return Status::ok();
}

}  // namespace

file_bytes::file_bytes(file_bytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

file_bytes& file_bytes::operator=(file_bytes&& other) noexcept {
  if (this != &other) {
    fresh_pages_free(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

file_bytes::~file_bytes() { fresh_pages_free(data_, capacity_); }

bool file_bytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  std::size_t rounded = fresh_pages_size(capacity);
  if (rounded == 0) return false;
  auto* memory = static_cast<char*>(fresh_pages_allocate(rounded));
  if (memory == nullptr) return false;
  if (size_ != 0) std::memcpy(memory, data_, size_);
  fresh_pages_free(data_, capacity_);
  data_ = memory;
  capacity_ = rounded;
  return true;
}

Status read_file(int fd, std::string_view path, file_bytes* out) {
  *out = file_bytes();
  const off_t size_at_start = regular_size(fd);
  if (!out->reserve(first_capacity(size_at_start))) return no_memory(path);
  const off_t start = size_at_start >= kPiecesFrom ? lseek(fd, 0, SEEK_CUR) : -1;
  if (start >= 0 && start < size_at_start) {
    Status status =
        read_in_pieces(fd, start, static_cast<std::size_t>(size_at_start - start), path, out);
    if (!status.is_ok()) return status;
  }
  for (;;) {
    if (out->size() == out->capacity()) {
      std::size_t doubled = out->capacity() * 2;
      if (doubled < out->capacity() || !out->reserve(doubled)) return no_memory(path);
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
