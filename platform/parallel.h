// Work spread over the CPUs the process may run on: how many there are in its
// affinity mask, and running a number of independent pieces of work on that
// many threads.
#ifndef RANDOM_MOVE_PLATFORM_PARALLEL_H_
#define RANDOM_MOVE_PLATFORM_PARALLEL_H_

#include <cstdint>
#include <functional>

// The CPUs in the process's affinity mask, at least 1.
int64_t usable_cpus();

// Runs work(0), work(1), ..., work(pieces - 1), each once, on up to
// `threads` threads (the calling thread among them), and returns when all
// have returned. Pieces are taken in index order. When a thread cannot be
// started, the threads that did start share its pieces.
void run_pieces(int64_t pieces, int64_t threads, const std::function<void(int64_t)>& work);

#endif  // RANDOM_MOVE_PLATFORM_PARALLEL_H_
