// What becomes of mass that never leaves its cell (points on the frame, or
// on a grid with no interior) under a chance of death: each move counts it
// as the cell's visits, then takes its share, by the tile passes' own
// operations (exact/tile_pass.h), so that the engine and its bands give
// such a cell the same bits as a propagation a move at a time.
//
// Pure functions; thread-safe.
#ifndef RANDOM_MOVE_EXACT_STILL_FATE_H_
#define RANDOM_MOVE_EXACT_STILL_FATE_H_

#include <cstdint>

struct still_fate {
  double visits = 0;  // the start's and every move's
  double deaths = 0;
  double alive = 0;  // after the last move
};

// `points` on the cell at the start, dying at `chance` (in [0, 1]) a move,
// over `moves` moves.
inline still_fate fate_in_place(double points, double chance, int64_t moves) {
  still_fate fate{points, 0, points};
  for (int64_t m = 0; m < moves; ++m) {
    fate.visits += fate.alive;
    const double dead = fate.alive * chance;
    fate.deaths += dead;
    fate.alive -= dead;
  }
  return fate;
}

#endif  // RANDOM_MOVE_EXACT_STILL_FATE_H_
