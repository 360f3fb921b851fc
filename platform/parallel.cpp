// The pieces are handed out by an atomic counter, so a thread that finishes
// early takes the next piece, and the calling thread works too instead of
// only waiting.
#include "platform/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

int64_t usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // A mask wider than cpu_set_t: ask with a larger one.
  constexpr int kMaxCpus = 1 << 16;
  cpu_set_t* wide = CPU_ALLOC(kMaxCpus);
  const std::size_t bytes = CPU_ALLOC_SIZE(kMaxCpus);
  int64_t count = 1;
  if (wide != nullptr && sched_getaffinity(0, bytes, wide) == 0) {
    count = std::max(1, CPU_COUNT_S(bytes, wide));
  }
  CPU_FREE(wide);
  return count;
}

void run_pieces(int64_t pieces, int64_t threads, const std::function<void(int64_t)>& work) {
  std::atomic<int64_t> next{0};
  auto take_pieces = [&] {
    for (int64_t k = next.fetch_add(1); k < pieces; k = next.fetch_add(1)) work(k);
  };
  std::vector<std::thread> helpers;
  const int64_t wanted = std::min(threads, pieces) - 1;
  for (int64_t t = 0; t < wanted; ++t) {
    try {
      helpers.emplace_back(take_pieces);
    } catch (const std::system_error&) {
      break;  // fewer threads share the same pieces
    }
  }
  take_pieces();
  for (std::thread& helper : helpers) helper.join();
}
