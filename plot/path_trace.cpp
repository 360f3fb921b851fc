/*
 * Turns a stream of grid cells into paths of steps between blocks. Starting a path closes the one
 * before it; each change of block then overwrites the entry of the same step if the path has
 * walked it, in either direction, or adds one. Closing a path cuts it to its window and sorts it
 * by move, so finish must come before the paths are read.
 */
#include "plot/path_trace.h"

#include <algorithm>
#include <cstddef>

// Only a reference to blocks is kept, so it must outlive the tracer.
path_tracer::path_tracer(const block_grid& blocks, int64_t window)
    : blocks_(blocks),
      window_(window),
      generation_(std::size_t(blocks.count())),
      record_(generation_.size()) {}

void path_tracer::begin(int64_t point, int64_t positions) {
  finish_path();
  paths_.push_back({});
  paths_.back().point = point;
  open_ = true;
  records_.clear();
  left_ = positions;
  position_ = -1;
  last_cell_ = -1;
  last_block_ = -1;
}

void path_tracer::finish() { finish_path(); }

void path_tracer::add(std::span<const int64_t> cells) {
  if (!open_) return;
  traced_path& path = paths_.back();
  for (const int64_t cell : cells) {
    if (left_ <= 0) return;
    --left_;
    ++position_;
    path.positions = position_ + 1;
    // Already counted above, so move numbers include stays.
    if (cell == last_cell_) continue;  // a stay
    last_cell_ = cell;
    const int64_t block = blocks_.block_of(cell);
    if (last_block_ < 0) {
      path.start_block = block;
    } else if (block != last_block_) {
      step(last_block_, block);
    }
    last_block_ = block;
    path.end_block = block;
  }
}

std::size_t path_tracer::entry_of(int64_t from, int64_t to) {
  // A step between neighbouring blocks is one of four undirected steps
  // leaving the smaller block; a jump (only hand-made files hold one) is
  // never merged.
  const int64_t low = std::min(from, to), high = std::max(from, to);
  const int64_t columns = blocks_.columns;
  const int64_t gap = high - low;
  // These tell neighbours from blocks at opposite edges: with 4 columns, blocks 3 and 4 differ by
  // 1 but lie in different rows, so that is a jump.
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
  std::vector<path_step>& steps = paths_.back().steps;
  if (bit < 0) {
    steps.push_back({});
    return steps.size() - 1;
  }
  const auto index = std::size_t(low);
  const auto current = uint32_t(paths_.size());
  // Path numbers start at 1 and the stamps at 0, so a new path finds every block's record stale
  // without clearing the whole array.
  if (generation_[index] != current) {
    generation_[index] = current;
    record_[index] = uint32_t(records_.size());
    records_.push_back({});
  }
  uint32_t& entry = records_[record_[index]][std::size_t(bit)];
  if (entry == 0) {
    steps.push_back({});
    entry = uint32_t(steps.size());
  }
  return entry - 1;
}

void path_tracer::step(int64_t from, int64_t to) {
  path_step& step = paths_.back().steps[entry_of(from, to)];
  step.from = uint32_t(from);
  step.to = uint32_t(to);
  step.move = position_;
}

void path_tracer::finish_path() {
  if (!open_) return;
  open_ = false;
  traced_path& path = paths_.back();
  if (window_ > 0 && path.positions - 1 > window_) {
    // With 11 positions and a window of 4, moves 7 to 10 stay.
    path.first_move = path.positions - window_;
    std::erase_if(path.steps, [&](const path_step& s) { return s.move < path.first_move; });
  }
  // At least 1, since recency divides by it and a path of one position has no moves.
  path.fade_moves = std::max<int64_t>(window_ > 0 ? window_ : path.positions - 1, 1);
  // Each move walks at most one step, so the order is strict.
  std::sort(path.steps.begin(), path.steps.end(),
            [](const path_step& a, const path_step& b) { return a.move < b.move; });
}
