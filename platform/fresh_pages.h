// Memory for the large arrays (the grid, a file's bytes) mapped straight from
// the kernel, so that it is fresh and all zero. Large arrays are aligned to
// 2 MiB, so that a system that backs all memory with transparent huge pages
// can, but huge pages are not requested: where freed memory goes back to a
// virtual machine's host, a fresh huge page costs the host a refill of all
// of it at once, and a grid of 80 MB in huge pages was measured at 2 to 8
// times the time of one in 4 KiB pages filled on every CPU.
#ifndef RANDOM_MOVE_PLATFORM_FRESH_PAGES_H_
#define RANDOM_MOVE_PLATFORM_FRESH_PAGES_H_

#include <cstddef>
#include <new>

// The size actually mapped for a request of `bytes`: whole small pages, or
// whole 2 MiB pages from 1 MiB on (0 when that does not fit in size_t).
// Callers may use all of it.
std::size_t fresh_pages_size(std::size_t bytes);

// Returns zero-filled memory of fresh_pages_size(bytes), aligned to 2 MiB when
// large, or nullptr. Free it with the same `bytes` (or the rounded size).
void* fresh_pages_allocate(std::size_t bytes);
void fresh_pages_free(void* memory, std::size_t bytes);

// Faults in the pages of [memory, memory + bytes) with one system call, for
// memory one thread is about to fill: a fifth cheaper than a fault per page.
// Many threads filling memory at once do better faulting their own pages as
// they go (the call's lock is shared by all of them). Only a hint: where the
// kernel lacks it, the pages come as they are touched.
void fresh_pages_populate(void* memory, std::size_t bytes);

// Gives the kernel back the whole small pages inside [memory, memory +
// bytes), memory of fresh pages that the caller owns and will not read
// again: they take no memory afterwards and would read as zero. The pages
// at the ends, shared with the memory beside the range, stay.
void fresh_pages_release(void* memory, std::size_t bytes);

// Asks the kernel to back [memory, memory + bytes) with huge pages as it
// is first touched, where the kernel grants them on request (transparent
// huge pages in "madvise" or "always" mode). Only a hint.
void fresh_pages_advise_huge(void* memory, std::size_t bytes);

template <class T>
struct fresh_page_allocator {
  using value_type = T;

  fresh_page_allocator() = default;
  template <class U>
  fresh_page_allocator(const fresh_page_allocator<U>&) {}

  T* allocate(std::size_t n) {
    void* memory = fresh_pages_allocate(n * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* p, std::size_t n) { fresh_pages_free(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const fresh_page_allocator<U>&) const {
    return true;
  }
};

// Fresh pages whose elements a resize leaves unwritten: they are zero
// already. Only so on fresh memory: size a vector once, on a new one, and
// never grow it again after shrinking it.
template <class T>
struct unwritten_page_allocator : fresh_page_allocator<T> {
  template <class U>
  struct rebind {
    using other = unwritten_page_allocator<U>;
  };
  unwritten_page_allocator() = default;
  template <class U>
  unwritten_page_allocator(const unwritten_page_allocator<U>&) {}

  template <class U>
  void construct(U*) noexcept {}  // fresh pages hold the zero value already
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }
};

#endif  // RANDOM_MOVE_PLATFORM_FRESH_PAGES_H_
