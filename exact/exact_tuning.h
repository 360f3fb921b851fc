// Knobs of the exact engine that tests and benchmarks turn: the moves a
// pass takes, the tiles' sides, and what a pass computes. None changes a
// result: every cell's value depends on the inputs alone. Set them only
// while no propagation runs.
#ifndef RANDOM_MOVE_EXACT_EXACT_TUNING_H_
#define RANDOM_MOVE_EXACT_EXACT_TUNING_H_

#include <cstdint>
#include <functional>

#include "exact/tile_pass.h"

struct exact_tuning {
  int moves_per_pass = 0;    // 0: the engine's choice
  int64_t tile_rows = 0;     // 0: the engine's choice
  int64_t tile_columns = 0;  // 0: the engine's choice
  // Below this many cell-moves the calling thread works alone; -1: the
  // engine's choice.
  double calling_thread_work = -1;
  pass_kind kind = pass_kind::law;
  // Called before each tile's pass, on the thread that runs it: a test's
  // way to stall a worker.
  std::function<void()> before_task;
};

// The engine's knobs, process-wide.
exact_tuning& exact_engine_tuning();

#endif  // RANDOM_MOVE_EXACT_EXACT_TUNING_H_
