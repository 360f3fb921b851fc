// A worker marks a chunk parsed with a release store and wakes the reading
// thread, which waits on that flag with acquire order: what the worker wrote
// into the chunk is then visible to it without a lock.
#include "trajectory/chunk_queue.h"

#include <utility>

chunk_queue::chunk_queue(unsigned worker_threads, std::size_t chunk_bytes, parse_function parse,
                         std::function<void()> before_waiting)
    : chunk_bytes_(chunk_bytes),
      most_chunks_(worker_threads > 0 ? 2 * std::size_t(worker_threads) + 2 : 1),
      parse_(std::move(parse)),
      before_waiting_(std::move(before_waiting)) {
  for (unsigned i = 0; i < worker_threads; ++i) threads_.emplace_back([this] { work(); });
}

chunk_queue::~chunk_queue() {
  // The threads end before the chunks go: a worker may still be waking the
  // reading thread on the last chunk it parsed.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void chunk_queue::work() {
  for (;;) {
    trajectory_chunk* piece = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      piece = waiting_.front();
      waiting_.pop_front();
    }
    parse_(piece);
    piece->parsed.store(true, std::memory_order_release);
    piece->parsed.notify_one();
  }
}

std::unique_ptr<trajectory_chunk> chunk_queue::take_free() {
  if (!free_.empty()) {
    std::unique_ptr<trajectory_chunk> piece = std::move(free_.back());
    free_.pop_back();
    return piece;
  }
  if (made_ == most_chunks_) return nullptr;
  ++made_;
  return std::make_unique<trajectory_chunk>(chunk_bytes_);
}

void chunk_queue::submit(std::unique_ptr<trajectory_chunk> piece) {
  trajectory_chunk* const handed = piece.get();
  handed->parsed.store(false, std::memory_order_relaxed);
  flight_.push_back(std::move(piece));
  if (threads_.empty()) {
    parse_(handed);
    handed->parsed.store(true, std::memory_order_relaxed);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(handed);
  }
  wake_.notify_one();
}

std::unique_ptr<trajectory_chunk> chunk_queue::take_oldest() {
  std::unique_ptr<trajectory_chunk> piece = std::move(flight_.front());
  flight_.pop_front();
  if (!piece->parsed.load(std::memory_order_acquire)) {
    if (before_waiting_) before_waiting_();
    piece->parsed.wait(false, std::memory_order_acquire);
  }
  return piece;
}

void chunk_queue::give_back(std::unique_ptr<trajectory_chunk> piece) {
  free_.push_back(std::move(piece));
}
