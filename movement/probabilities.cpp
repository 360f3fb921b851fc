// The probabilities phase: every non-zero cell gets the nine chances of
// staying or stepping to a neighbour, each neighbour's fitness over the sum.
#include "movement/probabilities.h"

#include <charconv>
#include <string>

namespace {

// Shortest text that reads back as the same double.
std::string shortest_text(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

Status missing_frame_error(const space_t& space, int64_t i, int64_t w) {
  return Status::error("cell " + std::to_string(interior_row(i, w)) + "," +
                       std::to_string(interior_column(i, w)) + " (fitness " +
                       shortest_text(space[i].fitness) +
                       ") has neighbours outside the grid: the matrix needs a zero frame, "
                       "a first and last line and a first and last field of 0");
}

}  // namespace

void initialize_p(space_t& space, int64_t i, int64_t w) {
  dot_t* cells = space.data();
  const double self = cells[i].fitness;
  if (self == 0) return;  // exact: -0 counts as 0, NaN does not
  const double top = cells[i - w].fitness;
  const double bottom = cells[i + w].fitness;
  const double right = cells[i + 1].fitness;
  const double left = cells[i - 1].fitness;
  const double right_top = cells[i - w + 1].fitness;
  const double left_top = cells[i - w - 1].fitness;
  const double right_bottom = cells[i + w + 1].fitness;
  const double left_bottom = cells[i + w - 1].fitness;

  // One rounded addition at a time, in this order; the build never fuses
  // or reorders floating-point operations, so every run rounds alike.
  double sum = self + top;
  sum = sum + bottom;
  sum = sum + right;
  sum = sum + left;
  sum = sum + right_top;
  sum = sum + left_top;
  sum = sum + right_bottom;
  sum = sum + left_bottom;

  dot_t& cell = cells[i];
  cell.p_top = top / sum;
  cell.p_bottom = bottom / sum;
  cell.p_left = left / sum;
  cell.p_right = right / sum;
  cell.p_stay = self / sum;
  cell.p_rightTop = right_top / sum;
  cell.p_leftTop = left_top / sum;
  cell.p_rightBottom = right_bottom / sum;
  cell.p_leftBottom = left_bottom / sum;
}

Status initialize_probabilities(space_t& space, int64_t w) {
  const int64_t n = static_cast<int64_t>(space.size());
  // Only an empty grid has width 0; the reader guarantees it, and the
  // coordinates in an error need a width to divide by.
  if (n > 0 && w <= 0) {
    return Status::error("a grid of " + std::to_string(n) + " cells has width " +
                         std::to_string(w));
  }
  // A cell's neighbours span [i - w - 1, i + w + 1]; a non-zero cell whose
  // span leaves [0, n) has no frame around it.
  for (int64_t i = 0; i < n; ++i) {
    if (space[i].fitness == 0) continue;
    if (i < w + 1 || i >= n - w - 1) return missing_frame_error(space, i, w);
    initialize_p(space, i, w);
  }
  return Status::ok();
}
