// The watching thread sleeps on a condition variable with a timeout of one
// period: the timeout is its next look, the last worker's notification its
// end. The workers count down an atomic and only the last takes the lock,
// so that a worker ending never waits on a watcher that is busy looking.
#include "platform/work_watch.h"

#include "platform/parallel.h"

void work_watch::worker_ended() {
  if (running_.fetch_sub(1) != 1) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  all_ended_.notify_all();
}

void work_watch::watch(std::chrono::milliseconds period, const std::function<void()>& look) {
  if (running_.load() <= 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!all_ended_.wait_for(lock, period, [&] { return ended_; })) {
    lock.unlock();
    look();
    lock.lock();
  }
}

void run_pieces_watched(int64_t workers, const std::function<void(int64_t)>& work,
                        std::chrono::milliseconds period, const std::function<void()>& look) {
  work_watch watching(workers);
  run_pieces_alongside(
      workers, workers,
      [&](int64_t k) {
        work(k);
        watching.worker_ended();
      },
      [&] { watching.watch(period, look); });
}
