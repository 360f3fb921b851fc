// Knobs of the engine's counting that tests turn to reach paths a small
// study would not take: which counters the workers use, and how many
// visits a worker's own 32-bit counts take before they are flushed into the
// result. Set them only while no walk runs.
#ifndef RANDOM_MOVE_DENSITY_ENGINE_TUNING_H_
#define RANDOM_MOVE_DENSITY_ENGINE_TUNING_H_

#include <cstdint>

enum class count_mode { automatic, own_counts, shared_counts };

struct engine_tuning {
  count_mode mode = count_mode::automatic;
  uint64_t own_count_limit = UINT32_MAX;  // at most UINT32_MAX
};

// The engine's knobs, process-wide.
engine_tuning& density_engine_tuning();

#endif  // RANDOM_MOVE_DENSITY_ENGINE_TUNING_H_
