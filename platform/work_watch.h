// The pool's progress loop: while workers run on the pool's threads, the
// calling thread looks at them every so often (to draw a progress line, or
// to poll for a stop) and returns as soon as the last of them has ended,
// without waiting out the period it was in. The walk (movement/walk.h),
// the density engine (engine/density_engine.h) and the exact engine
// (exact/exact_engine.h) watch their workers so.
#ifndef RANDOM_MOVE_PLATFORM_WORK_WATCH_H_
#define RANDOM_MOVE_PLATFORM_WORK_WATCH_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// The watch of `workers` workers, each of which calls worker_ended() once,
// as its last touch of the work's shared state. Owned by the caller, and
// alive until every worker has returned from worker_ended().
class work_watch {
 public:
  explicit work_watch(int64_t workers) : running_(workers) {}
  work_watch(const work_watch&) = delete;
  work_watch& operator=(const work_watch&) = delete;

  // From any worker, once. The last worker's call wakes the watching
  // thread; the others touch only an atomic count.
  void worker_ended();

  // On one thread: calls look() every `period` while any worker runs, and
  // returns once every worker has ended (at once when none was running).
  // look() runs on this thread, without any lock held; it is not called
  // again once the watch has seen the last end.
  void watch(std::chrono::milliseconds period, const std::function<void()>& look);

 private:
  std::atomic<int64_t> running_;
  std::mutex mutex_;
  std::condition_variable all_ended_;
  bool ended_ = false;  // guarded by mutex_
};

// Runs work(0), ..., work(workers - 1) on up to `workers` threads of the
// pool besides the calling one (platform/parallel.h's run_pieces_alongside),
// which meanwhile calls look() every `period` until every piece has
// returned, and returns then.
void run_pieces_watched(int64_t workers, const std::function<void(int64_t)>& work,
                        std::chrono::milliseconds period, const std::function<void()>& look);

#endif  // RANDOM_MOVE_PLATFORM_WORK_WATCH_H_
