// Allocating, populating and protecting the node's shared grid.
#include "mpi/node_grid.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include "mpi/exit_keeper.h"
#include "mpi/in_parallel.h"
#include "platform/fresh_pages.h"

namespace {

std::uintptr_t page_size() { return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)); }

std::size_t round_up(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

// At most this many files of at least kMinPart bytes each (see node_grid.h).
constexpr int kMaxParts = 32;
constexpr std::size_t kMinPart = std::size_t{32} << 20;

// How the leader's files lie, broadcast to the node's other ranks. Their
// device and inode numbers tell a rank that opened some other file through
// /proc (its own, where the ranks' /proc show different processes under one
// PID).
struct layout {
  int64_t pid = 0;
  int64_t parts = 0;
  int64_t part_bytes = 0;
  int64_t fds[kMaxParts] = {};
  int64_t devices[kMaxParts] = {};
  int64_t inodes[kMaxParts] = {};
};

// The file of `fd` as (device, inode); (-1, -1) if fstat fails.
std::pair<int64_t, int64_t> file_of(int fd) {
  struct stat file;
  if (fstat(fd, &file) != 0) return {-1, -1};
  return {static_cast<int64_t>(file.st_dev), static_cast<int64_t>(file.st_ino)};
}

// Maps `parts` files of part_bytes each, one after the other, from a range
// reserved for them all; nullptr on failure.
template <class Open>
char* map_parts(int parts, std::size_t part_bytes, const Open& open_part) {
  const std::size_t all = part_bytes * static_cast<std::size_t>(parts);
  void* range = mmap(nullptr, all, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED) return nullptr;
  char* base = static_cast<char*>(range);
  for (int k = 0; k < parts; ++k) {
    const int fd = open_part(k);
    if (fd < 0 || mmap(base + static_cast<std::size_t>(k) * part_bytes, part_bytes,
                       PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
      munmap(base, all);
      return nullptr;
    }
  }
  return base;
}

}  // namespace

bool fault_in_pages(void* memory, std::size_t bytes) {
  // madvise wants a page-aligned start; the cells may begin past one.
  const std::uintptr_t page = page_size();
  const auto first = reinterpret_cast<std::uintptr_t>(memory);
  char* start = reinterpret_cast<char*>(first / page * page);
  const std::size_t span = bytes + (first - first / page * page);
  constexpr std::size_t kUnit = std::size_t{2} << 20;
  std::atomic<bool> short_of_memory{false};
  in_parallel((span + kUnit - 1) / kUnit, [&](std::size_t from, std::size_t to) {
    if (madvise(start + from * kUnit, std::min(to * kUnit, span) - from * kUnit,
                MADV_POPULATE_WRITE) != 0 &&
        errno != EINVAL) {
      short_of_memory = true;
    }
  });
  return !short_of_memory;
}

void* own_grid_memory(std::size_t bytes) {
  release_large_memory_at_exit(bytes);
  return fresh_pages_allocate(bytes);
}

Status node_grid::allocate(const job_ranks& ranks, std::size_t cells, std::size_t cell_bytes) {
  const std::size_t bytes = cells * cell_bytes;
  release_large_memory_at_exit(bytes);
  const std::string failure = "no shared memory for a grid of " + std::to_string(cells) + " cells";
  layout files;
  if (ranks.leads_node()) {
    const std::size_t page = page_size();
    const std::size_t wanted = std::max<std::size_t>(bytes, 1);
    const int parts = static_cast<int>(std::clamp<std::size_t>(wanted / kMinPart, 1, kMaxParts));
    files.pid = getpid();
    files.parts = parts;
    files.part_bytes = static_cast<int64_t>(round_up(
        (wanted + static_cast<std::size_t>(parts) - 1) / static_cast<std::size_t>(parts), page));
    memory_ = map_parts(parts, static_cast<std::size_t>(files.part_bytes), [&](int k) {
      const int fd = memfd_create("random_move grid", MFD_CLOEXEC);
      files.fds[k] = fd;
      std::tie(files.devices[k], files.inodes[k]) = file_of(fd);
      return fd >= 0 && ftruncate(fd, files.part_bytes) == 0 ? fd : -1;
    });
    if (memory_ == nullptr) return Status::out_of_memory(failure + ": " + std::strerror(errno));
  }
  MPI_Bcast(&files, sizeof(layout) / sizeof(int64_t), MPI_INT64_T, 0, ranks.node);
  if (!ranks.leads_node()) {
    int opened[kMaxParts];
    std::string path;
    bool foreign = false;
    memory_ = map_parts(
        static_cast<int>(files.parts), static_cast<std::size_t>(files.part_bytes), [&](int k) {
          path = "/proc/" + std::to_string(files.pid) + "/fd/" + std::to_string(files.fds[k]);
          opened[k] = open(path.c_str(), O_RDWR | O_CLOEXEC);
          if (opened[k] >= 0 &&
              file_of(opened[k]) != std::pair(files.devices[k], files.inodes[k])) {
            foreign = true;
            close(opened[k]);
            opened[k] = -1;
          }
          return opened[k];
        });
    if (foreign) {
      return Status::io_error(failure + ": " + path + " is not the node's grid (PID " +
                                  std::to_string(files.pid) +
                                  " in this rank's /proc is not the node's first rank)",
                              0);
    }
    if (memory_ == nullptr) {
      const int error = errno;
      return Status::io_error(failure + ": " + path + ": " + std::strerror(error), error);
    }
    for (int k = 0; k < files.parts; ++k) close(opened[k]);
  }
  // Every rank has mapped the files: the mappings hold them from here on.
  MPI_Barrier(ranks.node);
  if (ranks.leads_node()) {
    for (int k = 0; k < files.parts; ++k) close(static_cast<int>(files.fds[k]));
  }
  bytes_ = bytes;
  if (ranks.leads_node() && !fault_in_pages(memory_, bytes_)) return Status::out_of_memory(failure);
  return Status::ok();
}

void node_grid::protect() const {
  const std::uintptr_t page = page_size();
  const auto first = reinterpret_cast<std::uintptr_t>(memory_);
  const std::uintptr_t begin = (first + page - 1) / page * page;
  const std::uintptr_t end = (first + bytes_) / page * page;
  if (end > begin) mprotect(reinterpret_cast<void*>(begin), end - begin, PROT_READ);
}
