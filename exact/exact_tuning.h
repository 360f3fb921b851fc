// Knobs of the exact engine that tests and benchmarks turn: the moves a
// pass takes, the tiles' sides, and what a pass computes. None changes a
// result: every cell's value depends on the inputs alone. Set them only
// while no propagation runs.
#ifndef RANDOM_MOVE_EXACT_EXACT_TUNING_H_
#define RANDOM_MOVE_EXACT_EXACT_TUNING_H_

#include <cstdint>
#include <functional>

#include "exact/tile_pass.h"

// The moves a pass takes unless tuned: the tables, the distribution and
// the visits are read from memory once for 16 moves. Measured on 15 CPUs,
// 16 took 0.91 of the time of 8, and 12 and 24 the same as 16 within the
// noise: fewer moves a pass read memory more often, more widen the halo
// that every tile recomputes.
inline constexpr int kExactMovesPerPass = 16;

struct exact_tuning {
  int moves_per_pass = 0;    // 0: the engine's choice
  int64_t tile_rows = 0;     // 0: the engine's choice
  int64_t tile_columns = 0;  // 0: the engine's choice
  // Below this many cell-moves the calling thread works alone; -1: the
  // engine's choice.
  double calling_thread_work = -1;
  pass_kind kind = pass_kind::law;
  // False: the passes keep to the build's baseline instructions, without
  // AVX2 even where the processor has it.
  bool avx2 = true;
  // Called before each tile's pass, on the thread that runs it: a test's
  // way to stall a worker.
  std::function<void()> before_task;
};

// The engine's knobs, process-wide.
exact_tuning& exact_engine_tuning();

#endif  // RANDOM_MOVE_EXACT_EXACT_TUNING_H_
