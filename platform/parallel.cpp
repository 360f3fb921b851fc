// The pieces are handed out by an atomic counter, so a thread that finishes
// early takes the next piece, and the calling thread works too instead of
// only waiting. The pool serves one call at a time; its threads wait on a
// semaphore each between calls.
#include "platform/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <semaphore>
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

int64_t thread_limit() { return 4 * usable_cpus(); }

int64_t walk_threads(int64_t asked, int64_t points) {
  const int64_t threads = std::min(asked > 0 ? asked : usable_cpus(), thread_limit());
  return std::max<int64_t>(1, std::min(threads, points));
}

namespace {

// Any machine has a CPU, so this many threads are within thread_limit():
// a call asking for no more need not ask the system.
constexpr int64_t kAlwaysWithinLimit = 4;

int64_t within_limit(int64_t threads) {
  return threads <= kAlwaysWithinLimit ? threads : std::min(threads, thread_limit());
}

// What the pool's threads share with the call they serve. It lives in the
// pool, not in the call's frame, so that a thread still returning from its
// last piece never touches memory that is gone.
struct pool_job {
  const std::function<void(int64_t)>* work = nullptr;
  int64_t pieces = 0;
  std::atomic<int64_t> next{0};
  std::atomic<int> helpers_running{0};
};

void take_pieces(const std::function<void(int64_t)>& work, int64_t pieces,
                 std::atomic<int64_t>& next) {
  for (int64_t k = next.fetch_add(1); k < pieces; k = next.fetch_add(1)) work(k);
}

// One waiting thread: released once for each call it joins.
struct helper {
  std::binary_semaphore go{0};
};

struct thread_pool {
  std::mutex busy;  // held by the call being served
  pool_job job;
  std::vector<std::unique_ptr<helper>> helpers;  // guarded by busy; never shrinks
  std::atomic<int64_t> started{0};
  thread_pool* before_fork = nullptr;  // the parent's, kept only to stay reachable
};

// Never destroyed: its threads wait in it until the process ends.
std::atomic<thread_pool*> pool_in_use{nullptr};

// A child of fork() has none of its parent's threads, and the parent's pool
// may have been busy: the child starts a pool of its own.
void start_afresh_after_fork() {
  auto* pool = new thread_pool;
  pool->before_fork = pool_in_use.load();
  pool_in_use.store(pool);
}

thread_pool& the_pool() {
  static const bool registered = [] {
    pool_in_use.store(new thread_pool);
    pthread_atfork(nullptr, nullptr, start_afresh_after_fork);
    return true;
  }();
  (void)registered;
  return *pool_in_use.load();
}

void serve(thread_pool* pool, helper* self) {
  for (;;) {
    self->go.acquire();
    pool_job& job = pool->job;
    take_pieces(*job.work, job.pieces, job.next);
    if (job.helpers_running.fetch_sub(1) == 1) job.helpers_running.notify_all();
  }
}

// Starts threads until the pool has `wanted`, or one cannot be started;
// returns how many of the wanted it has.
int64_t grow(thread_pool& pool, int64_t wanted) {
  while (static_cast<int64_t>(pool.helpers.size()) < wanted) {
    auto waiting = std::make_unique<helper>();
    try {
      std::thread(serve, &pool, waiting.get()).detach();
    } catch (const std::system_error&) {
      break;
    }
    pool.helpers.push_back(std::move(waiting));
    pool.started.fetch_add(1);
  }
  return std::min(wanted, static_cast<int64_t>(pool.helpers.size()));
}

void start_helpers(thread_pool& pool, const std::function<void(int64_t)>& work, int64_t pieces,
                   int64_t helpers) {
  pool.job.work = &work;
  pool.job.pieces = pieces;
  pool.job.next.store(0);
  pool.job.helpers_running.store(static_cast<int>(helpers));
  for (int64_t k = 0; k < helpers; ++k) pool.helpers[static_cast<std::size_t>(k)]->go.release();
}

void wait_for_helpers(thread_pool& pool) {
  std::atomic<int>& running = pool.job.helpers_running;
  for (int left = running.load(); left != 0; left = running.load()) running.wait(left);
}

// For a call the pool cannot serve now: threads of its own, joined at the end.
void run_on_new_threads(int64_t pieces, int64_t threads, const std::function<void(int64_t)>& work) {
  std::atomic<int64_t> next{0};
  std::vector<std::thread> helpers;
  const int64_t wanted = std::min(threads, pieces) - 1;
  for (int64_t t = 0; t < wanted; ++t) {
    try {
      helpers.emplace_back(take_pieces, std::cref(work), pieces, std::ref(next));
    } catch (const std::system_error&) {
      break;  // fewer threads share the same pieces
    }
  }
  take_pieces(work, pieces, next);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

void run_pieces(int64_t pieces, int64_t threads, const std::function<void(int64_t)>& work) {
  if (pieces <= 0) return;
  threads = within_limit(threads);
  thread_pool& pool = the_pool();
  std::unique_lock<std::mutex> lock(pool.busy, std::try_to_lock);
  if (!lock.owns_lock()) return run_on_new_threads(pieces, threads, work);
  const int64_t helpers = grow(pool, std::min(threads, pieces) - 1);
  start_helpers(pool, work, pieces, helpers);
  take_pieces(work, pieces, pool.job.next);
  wait_for_helpers(pool);
}

void run_pieces_alongside(int64_t pieces, int64_t threads, const std::function<void(int64_t)>& work,
                          const std::function<void()>& meanwhile) {
  threads = within_limit(threads);
  thread_pool& pool = the_pool();
  std::unique_lock<std::mutex> lock(pool.busy, std::try_to_lock);
  if (!lock.owns_lock() && pieces > 0) {
    // The pool serves another call (another Python thread's walk): this one
    // gets threads of its own, so that it walks as fast and its caller
    // still watches it.
    std::atomic<int64_t> next{0};
    std::vector<std::thread> helpers;
    for (int64_t t = 0; t < std::min(threads, pieces); ++t) {
      try {
        helpers.emplace_back(take_pieces, std::cref(work), pieces, std::ref(next));
      } catch (const std::system_error&) {
        break;  // fewer threads share the same pieces
      }
    }
    if (helpers.empty()) take_pieces(work, pieces, next);
    meanwhile();
    for (std::thread& helper : helpers) helper.join();
    return;
  }
  const int64_t helpers = pieces > 0 ? grow(pool, std::min(threads, pieces)) : 0;
  if (helpers == 0) {
    std::atomic<int64_t> next{0};
    take_pieces(work, pieces, next);
    meanwhile();
    return;
  }
  start_helpers(pool, work, pieces, helpers);
  meanwhile();
  wait_for_helpers(pool);
}

int64_t pool_threads_started() { return the_pool().started.load(); }
