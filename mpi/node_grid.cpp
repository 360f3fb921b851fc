// Allocating, populating and protecting the node's shared grid.
#include "mpi/node_grid.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "mpi/in_parallel.h"

namespace {

std::uintptr_t page_size() { return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)); }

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

void node_grid::allocate(const job_ranks& ranks, std::size_t cells, std::size_t cell_bytes) {
  const std::size_t bytes = cells * cell_bytes;
  const std::string failure = "no shared memory for a grid of " + std::to_string(cells) + " cells";
  MPI_Info info;
  MPI_Info_create(&info);
  MPI_Info_set(info, "alloc_shared_noncontig", "true");
  void* mine = nullptr;
  const int failed = MPI_Win_allocate_shared(
      static_cast<MPI_Aint>(ranks.leads_node() ? bytes : 0), static_cast<int>(cell_bytes), info,
      ranks.node, &mine, &window_);
  MPI_Info_free(&info);
  if (failed != MPI_SUCCESS) abort_rank(ranks, failure);
  MPI_Aint size = 0;
  int unit = 0;
  MPI_Win_shared_query(window_, 0, &size, &unit, &memory_);
  bytes_ = bytes;
  if (ranks.leads_node() && !fault_in_pages(memory_, bytes_)) abort_rank(ranks, failure);
}

void node_grid::protect() const {
  const std::uintptr_t page = page_size();
  const auto first = reinterpret_cast<std::uintptr_t>(memory_);
  const std::uintptr_t begin = (first + page - 1) / page * page;
  const std::uintptr_t end = (first + bytes_) / page * page;
  if (end > begin) mprotect(reinterpret_cast<void*>(begin), end - begin, PROT_READ);
}

void node_grid::unmap_pages_in_parallel() const {
  if (memory_ == nullptr) return;
  const std::uintptr_t page = page_size();
  const auto first = reinterpret_cast<std::uintptr_t>(memory_);
  const std::uintptr_t begin = (first + page - 1) / page * page;
  const std::uintptr_t end = (first + bytes_) / page * page;
  if (end <= begin) return;
  constexpr std::size_t kUnit = std::size_t{2} << 20;
  const std::size_t span = end - begin;
  in_parallel((span + kUnit - 1) / kUnit, [&](std::size_t from, std::size_t to) {
    madvise(reinterpret_cast<void*>(begin + from * kUnit), std::min(to * kUnit, span) - from * kUnit,
            MADV_DONTNEED);
  });
}
