// Knobs of the engine that tests and benchmarks turn to reach a path a
// small study would not take: which counters the workers use, how many
// cells a band of a table build takes when it hands fitness values back,
// how many points walk together, which pages the tables take, and a walk
// on the calling thread alone (as when no thread can be started). Set them
// only while no walk runs.
#ifndef RANDOM_MOVE_ENGINE_ENGINE_TUNING_H_
#define RANDOM_MOVE_ENGINE_ENGINE_TUNING_H_

#include <cstdint>

enum class count_mode { automatic, own_counts, shared_counts };
enum class page_mode { automatic, small_pages, huge_pages };

struct engine_tuning {
  count_mode mode = count_mode::automatic;
  // 256 blocks of 2^14 cells: 32 MiB of fitness values, enough for every
  // thread to take many blocks.
  int64_t band_cells = int64_t{1} << 22;
  // The most points a worker walks together, 1 to 256.
  int64_t group_points = 32;
  // Whether the tables and the 32-bit counts ask the kernel for huge pages
  // (automatic: for a walk of at least kHugePageMovesPerCell moves a cell).
  page_mode pages = page_mode::automatic;
  // The walk on the calling thread alone, which then polls the stop hook
  // itself.
  bool on_calling_thread = false;
};

// A walk of this many moves a cell or more has its tables and 32-bit counts
// on huge pages, whose faults cost more than the small pages' when the
// tables are built but which spare the walk most of its address
// translation misses on a large landscape (docs/density.md).
inline constexpr double kHugePageMovesPerCell = 4;

// The engine's knobs, process-wide.
engine_tuning& density_engine_tuning();

#endif  // RANDOM_MOVE_ENGINE_ENGINE_TUNING_H_
