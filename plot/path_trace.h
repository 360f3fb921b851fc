// The paths drawn over the landscape, traced block by block as the
// trajectory files are read. A walk of 10^7 moves crosses the same few
// blocks again and again; each step between two blocks is kept once per
// path, with the move that walked it last, so a path costs at most four
// steps per block it crossed, however long the walk. The picture draws the
// steps of a path's last moves (its window), older ones fainter, so that
// the way a point went last reads at any length of walk.
//
// Not thread-safe: one thread traces, in file and line order.
#ifndef RANDOM_MOVE_PLOT_PATH_TRACE_H_
#define RANDOM_MOVE_PLOT_PATH_TRACE_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "plot/blocks.h"

// How many of a path's last moves are drawn when -window is not given.
inline constexpr int64_t kDefaultWindow = 500;

struct path_step {
  uint32_t from = 0;  // blocks, in the direction the step was last walked
  uint32_t to = 0;
  int64_t move = 0;  // the move that walked it last: position `move` is `to`
  friend bool operator==(const path_step&, const path_step&) = default;
};

struct traced_path {
  int64_t point = 0;         // the moving point, as numbered in its file's name
  int64_t start_block = -1;  // the first position's block; -1 for an empty file
  int64_t end_block = -1;    // the last traced position's block
  int64_t positions = 0;     // traced positions, the first one's number 0
  // The oldest move drawn; moves first_move .. positions - 1 are drawn.
  int64_t first_move = 1;
  // The number of moves over which the path fades: the window, or every
  // move drawn when there is none; a walk shorter than the window fades
  // only as far as its age in the window, so that it reads whole.
  int64_t fade_moves = 1;
  // The steps of the drawn moves, in the order of the moves that walked
  // them last.
  std::vector<path_step> steps;

  // How recent a move is: 1 for the last, 1 / fade_moves less for each
  // move before it, down to 1 / fade_moves for the oldest of a full window.
  double recency(int64_t move) const {
    return 1 - double(positions - 1 - move) / double(fade_moves);
  }
};

class path_tracer {
 public:
  // `window`: the number of a path's last moves drawn, 0 for all of them.
  path_tracer(const block_grid& blocks, int64_t window);

  // Starts the path of `point`; only its first `positions` positions are
  // traced.
  void begin(int64_t point, int64_t positions);
  void add(std::span<const int64_t> cells);
  // Ends the last path; call once, after the last add.
  void finish();

  const std::vector<traced_path>& paths() const { return paths_; }

 private:
  void step(int64_t from, int64_t to);
  // The entry of the step between two blocks in the current path's steps,
  // or a new one; SIZE_MAX for a jump, which is never merged.
  std::size_t entry_of(int64_t from, int64_t to);
  void finish_path();

  const block_grid& blocks_;
  int64_t window_ = 0;
  std::vector<traced_path> paths_;
  bool open_ = false;  // the last path still takes positions
  // The current path's record of a block's four forward steps (right,
  // down-left, down, down-right): 1 + their places in its steps, 0 for a
  // step not taken. record_ is valid where generation_ holds the current
  // path's number + 1.
  std::vector<uint32_t> generation_;
  std::vector<uint32_t> record_;
  std::vector<std::array<uint32_t, 4>> records_;
  int64_t left_ = 0;        // positions of the current path still traced
  int64_t position_ = -1;   // the number of the last position traced
  int64_t last_cell_ = -1;  // the last position, -1 before the first
  int64_t last_block_ = -1;
};

#endif  // RANDOM_MOVE_PLOT_PATH_TRACE_H_
