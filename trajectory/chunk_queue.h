// The chunks of one trajectory reader in flight: the reading thread fills
// one and hands it over, worker threads parse the chunks handed over, and the
// reading thread takes them back in the order it handed them over, however
// the parsing ran. The number of chunks is bounded, so memory does not grow
// with the length of a file.
//
// The workers are threads of the queue's own, not the process's one thread
// pool (platform/parallel.h). The pool runs a known number of independent
// pieces, each to its end; here a worker waits for chunks the reading thread
// has not read yet, and the number of chunks is known only at the end of the
// last file. Where the pool cannot lend threads (it serves another call, or
// no thread can start), it runs every piece on the calling thread before
// anything else, and a worker that waits for the reading would wait forever.
// Cut into rounds of fixed size instead, the reading would stop at the end
// of each round until its slowest chunk is parsed.
//
// Thread-safety: one thread, the reading one, calls every member; only the
// parse function runs on the workers.
#ifndef RANDOM_MOVE_TRAJECTORY_CHUNK_QUEUE_H_
#define RANDOM_MOVE_TRAJECTORY_CHUNK_QUEUE_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "trajectory/trajectory_chunk.h"

class chunk_queue {
 public:
  using parse_function = std::function<void(trajectory_chunk*)>;

  // `worker_threads` threads run `parse` on the chunks handed over; with 0
  // the handing over parses. Each chunk holds `chunk_bytes` of text.
  // `before_waiting`, for tests, runs on the reading thread each time it is
  // about to wait for a chunk's parse to end.
  chunk_queue(unsigned worker_threads, std::size_t chunk_bytes, parse_function parse,
              std::function<void()> before_waiting = {});
  ~chunk_queue();
  chunk_queue(const chunk_queue&) = delete;
  chunk_queue& operator=(const chunk_queue&) = delete;

  // A chunk to fill, or null when the most chunks are in flight: enough to
  // keep every worker busy while one is read, one with no workers. Take the
  // oldest back first.
  std::unique_ptr<trajectory_chunk> take_free();

  // Hands a filled chunk over to be parsed.
  void submit(std::unique_ptr<trajectory_chunk> piece);

  bool in_flight() const { return !flight_.empty(); }

  // The oldest chunk handed over, once it is parsed.
  std::unique_ptr<trajectory_chunk> take_oldest();

  // Gives a chunk taken back for reuse.
  void give_back(std::unique_ptr<trajectory_chunk> piece);

 private:
  void work();

  const std::size_t chunk_bytes_;
  const std::size_t most_chunks_;
  const parse_function parse_;
  const std::function<void()> before_waiting_;
  std::size_t made_ = 0;
  std::vector<std::unique_ptr<trajectory_chunk>> free_;   // chunks not in flight
  std::deque<std::unique_ptr<trajectory_chunk>> flight_;  // oldest first

  // Chunks handed over and not yet taken by a worker.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<trajectory_chunk*> waiting_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

#endif  // RANDOM_MOVE_TRAJECTORY_CHUNK_QUEUE_H_
