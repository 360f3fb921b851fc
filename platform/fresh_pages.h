// Memory for the large arrays (the grid, a file's bytes) mapped directly and
// with transparent huge pages requested: the kernel grants them only on
// request, and faulting in gigabytes of 4 KiB pages costs more than parsing.
#ifndef RANDOM_MOVE_PLATFORM_HUGE_PAGES_H_
#define RANDOM_MOVE_PLATFORM_HUGE_PAGES_H_

#include <cstddef>
#include <new>

// The size actually mapped for a request of `bytes`: whole small pages, or
// whole 2 MiB pages from 1 MiB on (0 when that does not fit in size_t).
// Callers may use all of it.
std::size_t huge_pages_size(std::size_t bytes);

// Returns zero-filled memory of huge_pages_size(bytes), aligned to 2 MiB when
// large, or nullptr. Free it with the same `bytes` (or the rounded size).
void* huge_pages_allocate(std::size_t bytes);
void huge_pages_free(void* memory, std::size_t bytes);

template <class T>
struct huge_page_allocator {
  using value_type = T;

  huge_page_allocator() = default;
  template <class U>
  huge_page_allocator(const huge_page_allocator<U>&) {}

  T* allocate(std::size_t n) {
    void* memory = huge_pages_allocate(n * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* p, std::size_t n) { huge_pages_free(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const huge_page_allocator<U>&) const { return true; }
};

#endif  // RANDOM_MOVE_PLATFORM_HUGE_PAGES_H_
