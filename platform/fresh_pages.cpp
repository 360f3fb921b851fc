// Large arrays are mapped directly and aligned to 2 MiB so that the kernel
// can back them with transparent huge pages once they are requested with
// madvise; small ones are plain anonymous pages.
#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr std::size_t kSmallPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a huge page would mostly hold nothing.
constexpr std::size_t kHugeThreshold = std::size_t{1} << 20;

std::size_t round_up(std::size_t bytes, std::size_t unit) {
  return (bytes + unit - 1) / unit * unit;
}

}  // namespace

std::size_t huge_pages_size(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > SIZE_MAX - kHugePage) return 0;
  return bytes >= kHugeThreshold ? round_up(bytes, kHugePage) : round_up(bytes, kSmallPage);
}

void* huge_pages_allocate(std::size_t bytes) {
  std::size_t size = huge_pages_size(bytes);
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
  void* result = reinterpret_cast<void*>(aligned);
  // Only a hint: without it the memory still works, in small pages.
  madvise(result, size, MADV_HUGEPAGE);
  return result;
}

void huge_pages_free(void* memory, std::size_t bytes) {
  if (memory == nullptr) return;
  munmap(memory, huge_pages_size(bytes));
}
