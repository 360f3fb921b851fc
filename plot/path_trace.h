// The paths drawn over the landscape, traced block by block as the
// trajectory files are read. A walk of 10^7 moves crosses the same few
// blocks again and again; each step between two blocks is kept once per
// path, so a path costs at most four steps per block it crossed, however
// long the walk.
#ifndef RANDOM_MOVE_PLOT_PATH_TRACE_H_
#define RANDOM_MOVE_PLOT_PATH_TRACE_H_

#include <cstdint>
#include <span>
#include <vector>

#include "plot/blocks.h"

struct traced_path {
  static constexpr uint32_t kMoveTo = 1u << 31;  // a stroke begins at this block

  int64_t point = 0;         // the moving point, as numbered in its file's name
  int64_t start_block = -1;  // the first position's block; -1 for an empty file
  // Block indices; each entry carrying kMoveTo begins a stroke, the others
  // are drawn to from the entry before.
  std::vector<uint32_t> strokes;
};

class path_tracer {
 public:
  explicit path_tracer(const block_grid& blocks);

  // Starts the path of `point`; only its first `positions` positions are
  // traced.
  void begin(int64_t point, int64_t positions);
  void add(std::span<const int64_t> cells);

  const std::vector<traced_path>& paths() const { return paths_; }

 private:
  void step(int64_t from, int64_t to);
  bool seen_before(int64_t from, int64_t to);

  const block_grid& blocks_;
  std::vector<traced_path> paths_;
  // Which of a block's four forward steps (right, down-left, down,
  // down-right) the current path has taken, valid where generation_ holds
  // the current path's position + 1.
  std::vector<uint8_t> taken_;
  std::vector<uint32_t> generation_;
  int64_t left_ = 0;        // positions of the current path still traced
  int64_t last_cell_ = -1;  // the last position, -1 before the first
  int64_t last_block_ = -1;
  int64_t pen_ = -1;  // the block the current stroke ends on
};

#endif  // RANDOM_MOVE_PLOT_PATH_TRACE_H_
