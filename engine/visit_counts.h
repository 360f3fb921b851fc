// Visit counts of every cell in 4 bytes a cell, exact however large: each
// cell's count modulo 2^32 in an array of 32-bit words, and, for the rare
// cell whose count has passed 2^32, the multiple of 2^32 it has carried, in
// a small table beside it. A study of 10^8 cells then takes 400 MB for its
// counts where 64-bit counts take 800 MB, and no visit is lost or wrapped.
//
// An addition whose 32-bit word wraps (the atomic addition's old value and
// the amount add up to 2^32 or more) carries 2^32 into the cell's entry of
// the table, under a lock; an amount below 2^32 wraps a word at most once,
// so the words and the carries always add up to every visit added.
//
// Thread-safety: add, add_one and add_wide may run on any number of threads
// at once, and add_alone beside them on cells no other thread adds to;
// count_at and widen read the counts once every addition has returned (and
// is ordered before them, as the end of a thread pool's call orders it).
// The object owns its words (fresh pages, given back by its destructor).
#ifndef RANDOM_MOVE_ENGINE_VISIT_COUNTS_H_
#define RANDOM_MOVE_ENGINE_VISIT_COUNTS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "base/status.h"

class visit_counts {
 public:
  visit_counts() = default;
  visit_counts(const visit_counts&) = delete;
  visit_counts& operator=(const visit_counts&) = delete;
  ~visit_counts();

  // Makes `cells` counts of 0 on fresh pages, which stay untouched (and
  // take no memory) until a count of theirs is added to. The only error is
  // a lack of memory.
  Status allocate(int64_t cells);

  int64_t cells() const { return cells_; }

  // Asks the kernel for huge pages for the counts not yet touched.
  void advise_huge_pages();

  // Adds `amount` visits to `cell`.
  void add(int64_t cell, uint32_t amount) {
    const uint32_t before =
        std::atomic_ref<uint32_t>(low_[cell]).fetch_add(amount, std::memory_order_relaxed);
    if (before > std::numeric_limits<uint32_t>::max() - amount) [[unlikely]]
      carry(cell);
  }
  // The same where no other thread adds to `cell` at the same time.
  void add_alone(int64_t cell, uint32_t amount) {
    const uint32_t before = low_[cell];
    low_[cell] = before + amount;
    if (before > std::numeric_limits<uint32_t>::max() - amount) [[unlikely]]
      carry(cell);
  }
  // Adds one visit to `cell`: the walk's count, whose wrap test the
  // addition's own flags answer.
  void add_one(int64_t cell) {
    if (__atomic_add_fetch(&low_[cell], 1, __ATOMIC_RELAXED) == 0) [[unlikely]]
      carry(cell);
  }
  // Adds a 64-bit amount, in pieces below 2^32.
  void add_wide(int64_t cell, uint64_t amount);

  // The words themselves, for a prefetch of the cell a count is about to
  // go to.
  const uint32_t* words() const { return low_; }

  // The exact count of `cell`.
  uint64_t count_at(int64_t cell) const;
  // out[k] = count_at(first + k) for k in [0, n).
  void widen(int64_t first, int64_t n, uint64_t* out) const;
  // The cells whose count has passed 2^32, for tests and reports.
  std::size_t carried_cells() const { return carries_.size(); }

 private:
  [[gnu::cold]] void carry(int64_t cell);

  uint32_t* low_ = nullptr;
  int64_t cells_ = 0;
  std::size_t bytes_ = 0;
  std::mutex mutex_;                               // guards carries_ while additions run
  std::unordered_map<int64_t, uint64_t> carries_;  // cell -> multiple of 2^32
};

#endif  // RANDOM_MOVE_ENGINE_VISIT_COUNTS_H_
