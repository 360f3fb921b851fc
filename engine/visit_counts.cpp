// The counts' words on fresh pages and the carries of the cells past 2^32.
#include "engine/visit_counts.h"

#include <algorithm>
#include <string>

#include "platform/fresh_pages.h"

visit_counts::~visit_counts() {
  if (low_ != nullptr) fresh_pages_free(low_, bytes_);
}

Status visit_counts::allocate(int64_t cells) {
  // The old block must go back while bytes_ still holds its size; if the new allocation then
  // fails, low_ stays null and cells_ 0.
  if (low_ != nullptr) fresh_pages_free(low_, bytes_);
  low_ = nullptr;
  cells_ = 0;
  carries_.clear();
  // At least one word, so zero cells still request a non-empty block.
  bytes_ = static_cast<std::size_t>(std::max<int64_t>(cells, 1)) * sizeof(uint32_t);
  low_ = static_cast<uint32_t*>(fresh_pages_allocate(bytes_));
  if (low_ == nullptr) {
    return Status::out_of_memory("no memory for the visits of " + std::to_string(cells) +
                                 " cells (" + std::to_string(bytes_ >> 20) + " MiB)");
  }
  cells_ = cells;
  return Status::ok();
}

void visit_counts::advise_huge_pages() {
  if (low_ != nullptr) fresh_pages_advise_huge(low_, bytes_);
}

void visit_counts::carry(int64_t cell) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A cell's first wrap creates its entry at 0, and later wraps add to it.
  carries_[cell] += uint64_t{1} << 32;
}

void visit_counts::add_wide(int64_t cell, uint64_t amount) {
  constexpr uint32_t kPiece = uint32_t{1} << 31;
  // An amount of 3 * 2^32 + 1 goes in as six pieces of 2^31, then 1 below.
  for (; amount > kPiece; amount -= kPiece) add(cell, kPiece);
  add(cell, static_cast<uint32_t>(amount));
}

uint64_t visit_counts::count_at(int64_t cell) const {
  const uint64_t low = low_[cell];
  if (carries_.empty()) return low;
  const auto carried = carries_.find(cell);
  return carried == carries_.end() ? low : low + carried->second;
}

void visit_counts::widen(int64_t first, int64_t n, uint64_t* out) const {
  const uint32_t* from = low_ + first;
  for (int64_t k = 0; k < n; ++k) out[k] = from[k];
  // One pass over the carries replaces a lookup per cell; it adds to out, so the low words must be
  // there already.
  for (const auto& [cell, carried] : carries_) {
    if (cell >= first && cell < first + n) out[cell - first] += carried;
  }
}
