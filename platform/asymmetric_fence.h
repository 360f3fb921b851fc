// A store-then-load fence split unevenly between two sides: a thread on the
// hot path (a walker before each write) pays only a compiler barrier, and
// the rare side (the abort) pays a system call that makes every running
// thread of the process pass a full memory barrier. Between them the pair
// orders a store before a load as a sequentially consistent fence on both
// sides would. Linux's membarrier, registered once; where the kernel lacks
// it, the light side falls back to a real fence.
#ifndef RANDOM_MOVE_PLATFORM_ASYMMETRIC_FENCE_H_
#define RANDOM_MOVE_PLATFORM_ASYMMETRIC_FENCE_H_

#include <atomic>

namespace asymmetric_fence_detail {
extern std::atomic<bool> heavy_side_ready;
}

// Registers the process for the heavy side; call before the threads that use
// store_before_loads start. Returns whether the light side is a plain store.
bool enable_asymmetric_fence();

// The hot side: stores `value` into `word` so that the store is ordered
// before this thread's later sequentially consistent loads, as seen by a
// thread that calls heavy_fence between its own store and loads. Registered,
// that is a plain store and a compiler barrier; otherwise a sequentially
// consistent store, which pairs with the other side's sequentially
// consistent store and loads.
template <class T>
inline void store_before_loads(std::atomic<T>& word, T value) {
  if (asymmetric_fence_detail::heavy_side_ready.load(std::memory_order_relaxed)) {
    word.store(value, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
  } else {
    word.store(value, std::memory_order_seq_cst);
  }
}

// The rare side, between its sequentially consistent store and loads.
void heavy_fence();

#endif  // RANDOM_MOVE_PLATFORM_ASYMMETRIC_FENCE_H_
