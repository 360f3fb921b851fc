// What a walk costs with nothing computed: the same pool of worker threads
// (one per CPU of the affinity mask, points taken from an atomic counter),
// each point creating p<ids>.txt, writing `moves` lines of `length` bytes
// with one write() each, and closing it. The walk benchmarks measure
// against it in the same run. The floor's writes go through the C
// library's write(), as the plain way to write a line; with `inline_call`
// they are the one system call instruction the walk itself makes
// (platform/raw_write.h), which on some machines makes the kernel's round
// trip itself cheaper, so that both floors are worth showing.
#ifndef RANDOM_MOVE_BENCH_WRITE_FLOOR_H_
#define RANDOM_MOVE_BENCH_WRITE_FLOOR_H_

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/raw_write.h"

inline long long affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

inline void write_floor_worker(std::atomic<long long>& next, long long points, long long moves,
                               const std::string& line, bool inline_call) {
  for (;;) {
    const long long ids = next.fetch_add(1);
    if (ids >= points) return;
    std::string name = "p";
    name += std::to_string(ids);
    name += ".txt";
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      std::perror(name.c_str());
      std::exit(1);
    }
    for (long long m = 0; m < moves; ++m) {
      const long written = inline_call ? raw_write(fd, line.data(), line.size())
                                       : static_cast<long>(write(fd, line.data(), line.size()));
      if (written != static_cast<long>(line.size())) {
        std::perror("write");
        std::exit(1);
      }
    }
    close(fd);
  }
}

// Writes the files of `points` points of `moves` lines in the working
// directory.
inline void write_floor(long long points, long long moves, std::size_t length,
                        bool inline_call = false) {
  const std::string line = std::string(std::max<std::size_t>(length, 1) - 1, '7') + "\n";
  const long long workers = std::max(1LL, std::min(affinity_cpus(), points));
  std::atomic<long long> next{0};
  std::vector<std::thread> threads;
  for (long long k = 0; k < workers; ++k) {
    threads.emplace_back(write_floor_worker, std::ref(next), points, moves, std::cref(line),
                         inline_call);
  }
  for (std::thread& thread : threads) thread.join();
}

#endif  // RANDOM_MOVE_BENCH_WRITE_FLOOR_H_
