// Large arrays are mapped directly and aligned to 2 MiB; small ones are
// plain anonymous pages.
#include "platform/fresh_pages.h"

#include <sys/mman.h>

#include <cstdint>

#include "platform/parallel.h"

namespace {

constexpr std::size_t kSmallPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a huge page would mostly hold nothing.
constexpr std::size_t kHugeThreshold = std::size_t{1} << 20;

// Arrays from this size on are released on every CPU, in parts of 4 MiB.
constexpr std::size_t kReleaseInParts = std::size_t{32} << 20;
constexpr std::size_t kReleasePart = std::size_t{4} << 20;

std::size_t round_up(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

}  // namespace

std::size_t fresh_pages_size(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > SIZE_MAX - kHugePage) return 0;
  return bytes >= kHugeThreshold ? round_up(bytes, kHugePage) : round_up(bytes, kSmallPage);
}

void* fresh_pages_allocate(std::size_t bytes) {
  std::size_t size = fresh_pages_size(bytes);
  if (size == 0) return nullptr;
  if (size < kHugeThreshold) {
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
  }
  // Map a huge page more than needed and give back the unaligned ends.
  std::size_t mapped = size + kHugePage;
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(memory);
  std::uintptr_t aligned = round_up(start, kHugePage);
  std::size_t head = aligned - start;
  std::size_t tail = mapped - head - size;
  if (head != 0) munmap(memory, head);
  if (tail != 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  return reinterpret_cast<void*>(aligned);
}

void fresh_pages_populate(void* memory, std::size_t bytes) {
  // Whole pages only: the pages around the ends may hold memory of others.
  const auto first = round_up(reinterpret_cast<std::uintptr_t>(memory), kSmallPage);
  const auto last = (reinterpret_cast<std::uintptr_t>(memory) + bytes) / kSmallPage * kSmallPage;
#ifdef MADV_POPULATE_WRITE  // Linux 5.14 on; older kernels refuse it
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)first;
  (void)last;
#endif
}

void fresh_pages_release(void* memory, std::size_t bytes) {
  const auto first = round_up(reinterpret_cast<std::uintptr_t>(memory), kSmallPage);
  const auto last = (reinterpret_cast<std::uintptr_t>(memory) + bytes) / kSmallPage * kSmallPage;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void fresh_pages_advise_huge(void* memory, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const auto first = round_up(reinterpret_cast<std::uintptr_t>(memory), kSmallPage);
  const auto last = (reinterpret_cast<std::uintptr_t>(memory) + bytes) / kSmallPage * kSmallPage;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)bytes;
#endif
}

void fresh_pages_free(void* memory, std::size_t bytes) {
  if (memory == nullptr) return;
  const std::size_t size = fresh_pages_size(bytes);
  // The kernel frees an unmapped range's pages one at a time on the calling
  // thread: for a grid of 80 MB in small pages, 12 ms at the end of a run.
  // Dropped in parts on every CPU first, they go at once, and the unmap
  // finds nothing left to free.
  if (size >= kReleaseInParts) {
    const int64_t parts = static_cast<int64_t>(size / kReleasePart);
    char* first = static_cast<char*>(memory);
    run_pieces(parts, usable_cpus(), [&](int64_t k) {
      const std::size_t offset = static_cast<std::size_t>(k) * kReleasePart;
      const std::size_t length = k + 1 == parts ? size - offset : kReleasePart;
      madvise(first + offset, length, MADV_DONTNEED);
    });
  }
  munmap(memory, size);
}
