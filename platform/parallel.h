// Work spread over the CPUs the process may run on: how many there are in its
// affinity mask, and running a number of independent pieces of work on that
// many threads.
//
// The threads come from one pool that lives as long as the process: the
// matrix phase, the probabilities and the walk all run on the same threads.
// A thread that ends has the kernel drop its stack's pages, and each drop
// interrupts every CPU the process runs on to flush its address cache; a
// fresh thread for every phase paid that, and its start, each time.
#ifndef RANDOM_MOVE_PLATFORM_PARALLEL_H_
#define RANDOM_MOVE_PLATFORM_PARALLEL_H_

#include <cstdint>
#include <functional>

// The CPUs in the process's affinity mask, at least 1.
int64_t usable_cpus();

// The most threads that help one piece of work: 4 per CPU of the affinity
// mask. More only take turns on the same CPUs, and each costs its start,
// its stack and its share of every walk's bookkeeping (-threads 1000000
// took 26 times as long for the same result).
int64_t thread_limit();

// The threads a walk of `points` points runs on when `asked` are asked for
// (0: one per CPU): at most the points and thread_limit(), at least 1.
int64_t walk_threads(int64_t asked, int64_t points);

// Runs work(0), work(1), ..., work(pieces - 1), each once, on up to
// `threads` threads (the calling thread among them; never more than
// thread_limit()), and returns when all have returned. Pieces are taken in index order. When a
// thread cannot be started, the threads that did start share its pieces. A call from inside a
// piece, or beside another call, runs on threads of its own.
void run_pieces(int64_t pieces, int64_t threads, const std::function<void(int64_t)>& work);

// The same on up to `threads` threads besides the calling one, which runs
// meanwhile() and returns once it and every piece have returned. A call
// beside another (from another thread while the pool serves that one) runs
// on threads of its own, so that its meanwhile() runs while its pieces do
// there too. When no thread can be started the calling thread takes every
// piece itself first, then runs meanwhile().
void run_pieces_alongside(int64_t pieces, int64_t threads, const std::function<void(int64_t)>& work,
                          const std::function<void()>& meanwhile);

// The pool's threads started so far, for tests.
int64_t pool_threads_started();

#endif  // RANDOM_MOVE_PLATFORM_PARALLEL_H_
