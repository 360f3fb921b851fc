// Random start cells drawn from a landscape, repeatable by seed: the one
// algorithm behind random_starts in Python, rm_random_starts in R and
// random_move_gis import -random_points, so that the same landscape and
// seed give the same starts in all three. A library of its own below those
// doors, since the program door may not include the bindings' glue.
//
// The law. The candidates are the cells of positive fitness (NaN is not
// positive; the zero frame never is), in row-major order. Each of the
// `count` starts is drawn independently (a cell may be drawn more than
// once): uniformly among the candidates, or with chances proportional to a
// weight per cell.
//
// The stream. One xoshiro256** generator whose four state words are
// SplitMix64 outputs 0, -1, -2 and -3 (mod 2^64) of `seed`: the stream the
// density engine's scheme would give point -1, so it shares no state with
// the walk of any point for the same seed. A uniform draw among m
// candidates takes 64-bit outputs x and keeps floor(x * m / 2^64), rejecting
// those whose low product word lies below 2^64 mod m (Lemire's method,
// exactly uniform). A weighted draw takes u = (x >> 11) * 2^-53 * W, W the
// sum of the weights added in row-major order, redrawn while u is not below
// W, and keeps the first candidate whose running sum exceeds u; a cell of
// weight 0 is never drawn. Doubles are added and multiplied one operation
// at a time (the build contracts no multiply-add), so every door draws the
// same cells.
#ifndef RANDOM_MOVE_SAMPLING_RANDOM_STARTS_H_
#define RANDOM_MOVE_SAMPLING_RANDOM_STARTS_H_

#include <cstdint>
#include <vector>

#include "base/status.h"
#include "grid/coordinate_reader.h"

struct start_draw {
  const double* fitness = nullptr;  // rows x columns, row by row, frame included
  int64_t rows = 0;
  int64_t columns = 0;
  // Null: uniform. Else a weight per cell of the same shape, read only on
  // the candidates; a negative, infinite or NaN weight there is refused.
  const double* weights = nullptr;
  int64_t count = 0;  // at least 0
  uint64_t seed = 0;
};

// Fills `starts` with draw.count interior (x, y) positions. Fails, naming
// the reason, when there is nothing to draw from: no cell of positive
// fitness, or weights that add up to 0 or to more than a double holds.
// Thread-safe: reads only its arguments.
Status draw_random_starts(const start_draw& draw, std::vector<start_position>* starts);

#endif  // RANDOM_MOVE_SAMPLING_RANDOM_STARTS_H_
