// The ready tiles wait in one queue, oldest first, so that the passes go
// on roughly in order across the grid; a finished task looks at its tile
// and the eight around it, the only ones it can have made ready, and wakes
// one waiting worker for each it queues.
#include "exact/tile_schedule.h"

#include <algorithm>

tile_schedule::tile_schedule(int64_t grid_rows, int64_t grid_columns, int64_t passes)
    : rows_(grid_rows),
      columns_(grid_columns),
      passes_(passes),
      total_(grid_rows * grid_columns * passes),
      done_(static_cast<std::size_t>(grid_rows * grid_columns), 0),
      queued_(static_cast<std::size_t>(grid_rows * grid_columns), 0),
      left_(total_) {
  if (passes_ <= 0) return;
  for (int64_t k = 0; k < rows_ * columns_; ++k) {
    ready_.push_back(k);
    queued_[static_cast<std::size_t>(k)] = 1;
  }
}

bool tile_schedule::ready(int64_t k) const {
  const int64_t pass = done_[static_cast<std::size_t>(k)];
  if (pass >= passes_) return false;
  const int64_t ty = k / columns_, tx = k % columns_;
  for (int64_t y = std::max<int64_t>(ty - 1, 0); y <= std::min(ty + 1, rows_ - 1); ++y) {
    for (int64_t x = std::max<int64_t>(tx - 1, 0); x <= std::min(tx + 1, columns_ - 1); ++x) {
      if (done_[static_cast<std::size_t>(y * columns_ + x)] < pass) return false;
    }
  }
  return true;
}

void tile_schedule::work(const std::function<void(int64_t, int64_t)>& task,
                         const std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] {
      return !ready_.empty() || left_ == 0 || stop.load(std::memory_order_relaxed);
    });
    if (left_ == 0 || stop.load(std::memory_order_relaxed)) return;
    const int64_t k = ready_.front();
    ready_.pop_front();
    const int64_t pass = done_[static_cast<std::size_t>(k)];
    lock.unlock();
    task(k, pass);
    lock.lock();
    ++done_[static_cast<std::size_t>(k)];
    queued_[static_cast<std::size_t>(k)] = 0;
    finished_.fetch_add(1, std::memory_order_relaxed);
    if (--left_ == 0) {
      wake_.notify_all();
      return;
    }
    const int64_t ty = k / columns_, tx = k % columns_;
    for (int64_t y = std::max<int64_t>(ty - 1, 0); y <= std::min(ty + 1, rows_ - 1); ++y) {
      for (int64_t x = std::max<int64_t>(tx - 1, 0); x <= std::min(tx + 1, columns_ - 1); ++x) {
        const int64_t n = y * columns_ + x;
        if (queued_[static_cast<std::size_t>(n)] || !ready(n)) continue;
        queued_[static_cast<std::size_t>(n)] = 1;
        ready_.push_back(n);
        // This worker takes one of them itself on its next turn.
        if (ready_.size() > 1) wake_.notify_one();
      }
    }
  }
}

void tile_schedule::stop_waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_.notify_all();
}
