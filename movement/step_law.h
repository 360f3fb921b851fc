// The step law of one cell: the chances of staying or stepping to each of
// its eight neighbours, each the target's fitness over the sum of all nine,
// summed in one fixed order so that every run, and every program that reads
// a landscape, rounds alike. It reads fitness values alone, laid out like
// the grid (row by row, frame included) `stride` doubles apart, so that the
// walk's grid of cells and a plain array of fitness values share it.
//
// Pure functions of their arguments: safe to call from any thread.
#ifndef RANDOM_MOVE_MOVEMENT_STEP_LAW_H_
#define RANDOM_MOVE_MOVEMENT_STEP_LAW_H_

#include <cstddef>
#include <cstdint>

#include "grid/dot.h"

// The nine chances in direction order 1..9: p[d - 1] is the chance of
// direction d (top, bottom, left, right, stay, rightTop, leftTop,
// rightBottom, leftBottom), as dot_t's probability fields follow each other.
struct move_chances {
  double p[9];
};

// The stride of `space` read as fitness values: one cell's fitness to the
// next one's.
inline constexpr std::ptrdiff_t kSpaceStride = sizeof(dot_t) / sizeof(double);
static_assert(sizeof(dot_t) % sizeof(double) == 0);

// The chances of cell i on a grid of width w, whose cell j has the fitness
// fitness[j * stride]. All nine are 0 when the cell's fitness is 0 (an exact
// comparison: -0 counts as 0, a NaN does not). All eight neighbours of a
// non-zero cell i must lie inside the grid. Values of another arithmetic
// type than double (a float32 or integer landscape read in place) are each
// converted to double first, so they give the chances of their float64
// copy exactly.
template <class Value>
inline move_chances cell_chances(const Value* fitness, std::ptrdiff_t stride, int64_t i,
                                 int64_t w) {
  move_chances chances{};
  const auto at = [&](int64_t j) { return static_cast<double>(fitness[j * stride]); };
  const double self = at(i);
  if (self == 0) return chances;
  const double top = at(i - w);
  const double bottom = at(i + w);
  const double right = at(i + 1);
  const double left = at(i - 1);
  const double right_top = at(i - w + 1);
  const double left_top = at(i - w - 1);
  const double right_bottom = at(i + w + 1);
  const double left_bottom = at(i + w - 1);

  // One rounded addition at a time, in this order; the builds never fuse
  // or reorder floating-point operations (-ffp-contract=off, no fast-math,
  // in CMake and in the R package's Makevars), so every run rounds alike.
  double sum = self + top;
  sum = sum + bottom;
  sum = sum + right;
  sum = sum + left;
  sum = sum + right_top;
  sum = sum + left_top;
  sum = sum + right_bottom;
  sum = sum + left_bottom;

  chances.p[0] = top / sum;
  chances.p[1] = bottom / sum;
  chances.p[2] = left / sum;
  chances.p[3] = right / sum;
  chances.p[4] = self / sum;
  chances.p[5] = right_top / sum;
  chances.p[6] = left_top / sum;
  chances.p[7] = right_bottom / sum;
  chances.p[8] = left_bottom / sum;
  return chances;
}

#endif  // RANDOM_MOVE_MOVEMENT_STEP_LAW_H_
