// Memory-bound passes over large arrays on every CPU of the rank: one core
// does not reach the memory's bandwidth.
#ifndef RANDOM_MOVE_MPI_IN_PARALLEL_H_
#define RANDOM_MOVE_MPI_IN_PARALLEL_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/parallel.h"

// Runs body(begin, end) on [0, count) cut into one range per CPU of the
// rank (at most 16).
template <class Body>
void in_parallel(std::size_t count, const Body& body) {
  const int64_t threads = std::min<int64_t>(usable_cpus(), 16);
  const std::size_t share =
      (count + static_cast<std::size_t>(threads) - 1) / static_cast<std::size_t>(threads);
  run_pieces(threads, threads, [&](int64_t piece) {
    const std::size_t begin = static_cast<std::size_t>(piece) * share;
    if (begin < count) body(begin, std::min(count, begin + share));
  });
}

#endif  // RANDOM_MOVE_MPI_IN_PARALLEL_H_
