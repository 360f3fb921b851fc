// The probabilities phase: every non-zero cell gets the nine chances of
// staying or stepping to a neighbour, each neighbour's fitness over the sum.
// A cell's chances depend on fitness values alone, so the cells are shared
// out over every CPU in blocks and the grid comes out the same bit for bit.
#include "movement/probabilities.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "movement/step_law.h"
#include "platform/parallel.h"

namespace {

// Shortest text that reads back as the same double.
std::string shortest_text(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Names the cell where the user finds it, by the line and field of the
// matrix file that hold it (every line holds w fields), and by the
// coordinates a start position would give it.
Status missing_frame_error(const space_t& space, int64_t i, int64_t w, std::string_view path) {
  return Status::error(std::string(path) + " line " + std::to_string(i / w + 1) + " field " +
                       std::to_string(i % w + 1) + ": cell " + std::to_string(interior_row(i, w)) +
                       "," + std::to_string(interior_column(i, w)) + " (fitness " +
                       shortest_text(space[i].fitness) +
                       ") has neighbours outside the grid: the matrix needs a zero frame, "
                       "a first and last line and a first and last field of 0");
}

}  // namespace

void initialize_p(space_t& space, int64_t i, int64_t w) {
  dot_t& cell = space.data()[i];
  if (cell.fitness == 0) return;  // untouched: a zero cell keeps its zero chances
  const move_chances chances = cell_chances(&space.data()->fitness, kSpaceStride, i, w);
  cell.p_top = chances.p[0];
  cell.p_bottom = chances.p[1];
  cell.p_left = chances.p[2];
  cell.p_right = chances.p[3];
  cell.p_stay = chances.p[4];
  cell.p_rightTop = chances.p[5];
  cell.p_leftTop = chances.p[6];
  cell.p_rightBottom = chances.p[7];
  cell.p_leftBottom = chances.p[8];
}

// Cells per block of the parallel pass: large enough that a block costs
// far more than taking it, small enough to share the grid out evenly.
constexpr int64_t kBlockCells = int64_t{1} << 16;

Status initialize_probabilities(space_t& space, int64_t w, std::string_view path, int64_t threads) {
  const int64_t n = static_cast<int64_t>(space.size());
  // Only an empty grid has width 0; the reader guarantees it, and the
  // coordinates in an error need a width to divide by.
  if (n > 0 && w <= 0) {
    return Status::error("a grid of " + std::to_string(n) + " cells has width " +
                         std::to_string(w));
  }
  // A cell's neighbours span [i - w - 1, i + w + 1]; a non-zero cell whose
  // span leaves [0, n) has no frame around it. Only the cells of the first
  // w + 1 and the last w + 1 can be such a cell; the first of them in index
  // order is the one reported.
  const int64_t head_end = std::min(n, w + 1);
  const int64_t tail_begin = std::max(head_end, n - w - 1);
  for (int64_t i = 0; i < n; i = i + 1 == head_end ? tail_begin : i + 1) {
    if (space[i].fitness != 0) return missing_frame_error(space, i, w, path);
  }
  const int64_t blocks = (n + kBlockCells - 1) / kBlockCells;
  run_pieces(blocks, threads, [&](int64_t block) {
    const int64_t end = std::min(n, (block + 1) * kBlockCells);
    for (int64_t i = block * kBlockCells; i < end; ++i) initialize_p(space, i, w);
  });
  return Status::ok();
}

Status initialize_probabilities(space_t& space, int64_t w, std::string_view path) {
  return initialize_probabilities(space, w, path, usable_cpus());
}
