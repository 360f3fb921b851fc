// A knob of the engine's counting that tests turn to reach a path a small
// study would not take: which counters the workers use. Set it only while
// no walk runs.
#ifndef RANDOM_MOVE_ENGINE_ENGINE_TUNING_H_
#define RANDOM_MOVE_ENGINE_ENGINE_TUNING_H_

#include <cstdint>

enum class count_mode { automatic, own_counts, shared_counts };

struct engine_tuning {
  count_mode mode = count_mode::automatic;
};

// The engine's knobs, process-wide.
engine_tuning& density_engine_tuning();

#endif  // RANDOM_MOVE_ENGINE_ENGINE_TUNING_H_
