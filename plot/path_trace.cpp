#include "plot/path_trace.h"

#include <algorithm>

path_tracer::path_tracer(const block_grid& blocks)
    : blocks_(blocks), taken_(std::size_t(blocks.count())), generation_(taken_.size()) {}

void path_tracer::begin(int64_t point, int64_t positions) {
  paths_.push_back({});
  paths_.back().point = point;
  left_ = positions;
  last_cell_ = -1;
  last_block_ = -1;
  pen_ = -1;
}

void path_tracer::add(std::span<const int64_t> cells) {
  if (paths_.empty()) return;
  for (const int64_t cell : cells) {
    if (left_ <= 0) return;
    --left_;
    if (cell == last_cell_) continue;  // a stay
    last_cell_ = cell;
    const int64_t block = blocks_.block_of(cell);
    if (last_block_ < 0) {
      paths_.back().start_block = block;
    } else if (block != last_block_) {
      step(last_block_, block);
    }
    last_block_ = block;
  }
}

bool path_tracer::seen_before(int64_t from, int64_t to) {
  // A step between neighbouring blocks is one of four undirected steps
  // leaving the smaller block; a jump (only hand-made files hold one) is
  // never merged.
  const int64_t low = std::min(from, to), high = std::max(from, to);
  const int64_t columns = blocks_.columns;
  const int64_t gap = high - low;
  const bool has_right = low % columns != columns - 1;
  const bool has_left = low % columns != 0;
  int bit = -1;
  if (gap == 1 && has_right)
    bit = 0;
  else if (gap == columns - 1 && has_left)
    bit = 1;
  else if (gap == columns)
    bit = 2;
  else if (gap == columns + 1 && has_right)
    bit = 3;
  if (bit < 0) return false;
  const auto index = std::size_t(low);
  const auto current = uint32_t(paths_.size());
  if (generation_[index] != current) {
    generation_[index] = current;
    taken_[index] = 0;
  }
  const auto mask = uint8_t(1u << bit);
  if ((taken_[index] & mask) != 0) return true;
  taken_[index] = uint8_t(taken_[index] | mask);
  return false;
}

void path_tracer::step(int64_t from, int64_t to) {
  if (seen_before(from, to)) return;
  std::vector<uint32_t>& strokes = paths_.back().strokes;
  if (pen_ != from) strokes.push_back(uint32_t(from) | traced_path::kMoveTo);
  strokes.push_back(uint32_t(to));
  pen_ = to;
}
