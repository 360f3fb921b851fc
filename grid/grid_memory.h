// Where the cells of a grid live. By default in fresh pages of the process
// that holds the grid; in an MPI job, in memory that every rank of a node
// maps. The driver asks its job for a grid_memory and hands it to the
// reader, which takes from it the memory of the grid it builds at the one
// step where it knows the grid's size. The same memory serves the grid of
// cells (`space`) and a plain array of 8-byte fitness values alike: it is
// only bytes.
#ifndef RANDOM_MOVE_GRID_GRID_MEMORY_H_
#define RANDOM_MOVE_GRID_GRID_MEMORY_H_

#include <cstddef>
#include <new>
#include <type_traits>

#include "platform/fresh_pages.h"

// Memory given to a grid for the rest of the process: no grid frees it. A
// take may run a collective step with other processes (every rank of a node
// allocating its shared memory together), so the reader calls it once a
// grid, as a step of its own, and never from inside a container's
// allocation. Not thread-safe: called from the thread that reads.
class grid_memory {
 public:
  // Zero-filled memory for `cells` cells of `cell_bytes` each, or nullptr:
  // then the grid takes fresh pages of its own.
  virtual void* take(std::size_t cells, std::size_t cell_bytes) = 0;

 protected:
  ~grid_memory() = default;
};

// The allocator of a grid: fresh pages from the kernel and so all zero,
// whose cells a resize leaves unwritten, or one block taken from a
// grid_memory, which it hands out and never frees. Cells are then zero
// without a pass over gigabytes on one thread, and each page is first
// touched by the thread that fills its cells. A value-initialised cell is
// therefore only zero on fresh memory: size a grid once, on a new vector,
// and never grow it again after shrinking it. A copy of a grid gets fresh
// pages of its own; a grid moved keeps its block.
template <class T>
struct grid_allocator : unwritten_page_allocator<T> {
  template <class U>
  struct rebind {
    using other = grid_allocator<U>;
  };
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  grid_allocator() = default;
  grid_allocator(void* block, std::size_t bytes) : block_(block), block_bytes_(bytes) {}
  template <class U>
  grid_allocator(const grid_allocator<U>& other)
      : block_(other.block()), block_bytes_(other.block_bytes()) {}

  grid_allocator select_on_container_copy_construction() const { return grid_allocator(); }

  T* allocate(std::size_t n) {
    if (block_ == nullptr) return unwritten_page_allocator<T>::allocate(n);
    if (n > block_bytes_ / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(block_);
  }
  void deallocate(T* p, std::size_t n) {
    if (p != block_) unwritten_page_allocator<T>::deallocate(p, n);
  }

  void* block() const { return block_; }
  std::size_t block_bytes() const { return block_bytes_; }

  template <class U>
  bool operator==(const grid_allocator<U>& other) const {
    return block_ == other.block();
  }

 private:
  void* block_ = nullptr;
  std::size_t block_bytes_ = 0;
};

// Makes *cells a new grid of `count` zero cells on `block`, which holds at
// least count cells and stays zero-filled until then.
template <class Cells>
void place_cells(void* block, std::size_t count, Cells* cells) {
  using allocator = typename Cells::allocator_type;
  *cells = Cells(allocator(block, count * sizeof(typename Cells::value_type)));
  cells->resize(count);
}

#endif  // RANDOM_MOVE_GRID_GRID_MEMORY_H_
