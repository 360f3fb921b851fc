// Knobs of the engine that tests turn to reach a path a small study would
// not take: which counters the workers use, and how many cells a band of a
// table build takes when it hands fitness values back. Set them only while
// no walk runs.
#ifndef RANDOM_MOVE_ENGINE_ENGINE_TUNING_H_
#define RANDOM_MOVE_ENGINE_ENGINE_TUNING_H_

#include <cstdint>

enum class count_mode { automatic, own_counts, shared_counts };

struct engine_tuning {
  count_mode mode = count_mode::automatic;
  // 256 blocks of 2^14 cells: 32 MiB of fitness values, enough for every
  // thread to take many blocks.
  int64_t band_cells = int64_t{1} << 22;
};

// The engine's knobs, process-wide.
engine_tuning& density_engine_tuning();

#endif  // RANDOM_MOVE_ENGINE_ENGINE_TUNING_H_
