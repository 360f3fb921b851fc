// Which tile takes which pass when, without a wait for all tiles between
// two passes: tile k may take pass p once it and its eight neighbours have
// all finished pass p - 1. Pass p reads what its neighbours wrote in pass
// p - 1 (the halo) and writes over what they read in it, and no tile gets
// more than a pass ahead of a neighbour, so these are the only orders that
// matter. A worker slowed by other work on its CPU then holds back only the
// tiles near its own, for a few passes, instead of every worker at every
// pass.
//
// Thread-safe: any number of threads may call work() at once.
#ifndef RANDOM_MOVE_EXACT_TILE_SCHEDULE_H_
#define RANDOM_MOVE_EXACT_TILE_SCHEDULE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class tile_schedule {
 public:
  // A grid_rows x grid_columns grid of tiles, each to take `passes` passes.
  tile_schedule(int64_t grid_rows, int64_t grid_columns, int64_t passes);

  // Takes tasks, task(tile, pass), until every tile has taken every pass or
  // `stop` is set (seen between tasks, and by a worker waiting for a task
  // once stop_waiting() is called); a worker with no task ready waits.
  void work(const std::function<void(int64_t tile, int64_t pass)>& task,
            const std::atomic<bool>& stop);
  // Wakes every waiting worker, to see `stop`.
  void stop_waiting();

  // Tasks finished and all tasks.
  int64_t tasks_done() const { return finished_.load(std::memory_order_relaxed); }
  int64_t tasks() const { return total_; }

 private:
  // Whether tile k's next pass may start; called with mutex_ held.
  bool ready(int64_t k) const;

  int64_t rows_, columns_, passes_, total_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<int64_t> done_;  // passes each tile has finished; guarded by mutex_
  std::vector<char> queued_;   // next pass in ready_ or running; guarded by mutex_
  std::deque<int64_t> ready_;  // guarded by mutex_
  int64_t left_;               // tasks not yet finished; guarded by mutex_
  std::atomic<int64_t> finished_{0};
};

#endif  // RANDOM_MOVE_EXACT_TILE_SCHEDULE_H_
