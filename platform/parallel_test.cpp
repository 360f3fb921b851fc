#include "platform/parallel.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Runs `pieces` pieces on `threads` threads and checks each ran exactly once.
void expect_each_piece_once(int64_t pieces, int64_t threads) {
  std::vector<std::atomic<int>> runs(static_cast<std::size_t>(pieces));
  run_pieces(pieces, threads, [&](int64_t k) { runs[static_cast<std::size_t>(k)].fetch_add(1); });
  for (int64_t k = 0; k < pieces; ++k) {
    ASSERT_EQ(runs[static_cast<std::size_t>(k)].load(), 1)
        << pieces << " pieces on " << threads << " threads, piece " << k;
  }
}

TEST(RunPieces, EveryPieceOnceAndTheThreadsKept) {
  const struct {
    int64_t pieces, threads;
  } cases[] = {{0, 4}, {1, 1}, {1, 8}, {7, 1}, {7, 3}, {64, 8}, {1000, 6}, {3, 100}};
  for (const auto& c : cases) expect_each_piece_once(c.pieces, c.threads);
  // Later calls run on the threads the first ones started.
  const int64_t started = pool_threads_started();
  for (int round = 0; round < 20; ++round) {
    for (const auto& c : cases) expect_each_piece_once(c.pieces, c.threads);
  }
  EXPECT_EQ(pool_threads_started(), started);
}

TEST(RunPieces, ACallFromAPieceOrBesideAnotherFinishes) {
  std::atomic<int> inner{0};
  run_pieces(4, 4, [&](int64_t) { run_pieces(5, 3, [&](int64_t) { inner.fetch_add(1); }); });
  EXPECT_EQ(inner.load(), 20);

  std::atomic<int64_t> sum{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        run_pieces(16, 4, [&](int64_t k) { sum.fetch_add(k); });
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(sum.load(), 4 * 50 * (15 * 16 / 2));
}

TEST(RunPiecesAlongside, TheCallerRunsMeanwhileWhileOthersTakeThePieces) {
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::set<std::thread::id> workers;
  std::atomic<int> done{0};
  bool meanwhile_ran = false;
  run_pieces_alongside(
      6, 3,
      [&](int64_t) {
        std::lock_guard<std::mutex> lock(mutex);
        workers.insert(std::this_thread::get_id());
        done.fetch_add(1);
      },
      [&] {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        meanwhile_ran = true;
      });
  EXPECT_TRUE(meanwhile_ran);
  EXPECT_EQ(done.load(), 6);
  EXPECT_EQ(workers.count(caller), 0u);
  EXPECT_LE(workers.size(), 3u);
}

// A call made while the pool serves another thread's call still runs its
// pieces beside its caller, which meanwhile watches them: each piece waits
// for the caller's meanwhile() to have begun, which a call that took the
// pieces on its calling thread first would never see.
TEST(RunPiecesAlongside, ACallBesideAnotherStillRunsAlongsideItsCaller) {
  std::mutex mutex;
  std::condition_variable changed;
  bool first_holds_pool = false, second_done = false, watching = false;
  std::thread first([&] {
    run_pieces_alongside(
        1, 1, [&](int64_t) {},
        [&] {
          std::unique_lock<std::mutex> lock(mutex);
          first_holds_pool = true;
          changed.notify_all();
          changed.wait(lock, [&] { return second_done; });
        });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return first_holds_pool; });
  }
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> saw_watching{0}, on_caller{0};
  run_pieces_alongside(
      4, 4,
      [&](int64_t) {
        if (std::this_thread::get_id() == caller) on_caller.fetch_add(1);
        std::unique_lock<std::mutex> lock(mutex);
        // Bounded, so that a broken protocol fails instead of hanging.
        if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return watching; })) {
          saw_watching.fetch_add(1);
        }
      },
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        watching = true;
        changed.notify_all();
      });
  {
    std::lock_guard<std::mutex> lock(mutex);
    second_done = true;
    changed.notify_all();
  }
  first.join();
  EXPECT_EQ(on_caller.load(), 0);
  EXPECT_EQ(saw_watching.load(), 4);
}

// However many threads a call asks for, no more than can help run its
// pieces: 4 per CPU, on the pool, beside it or inside a piece.
TEST(RunPieces, NoMoreThreadsThanFourPerCpu) {
  const int64_t cpus = usable_cpus();
  const int64_t limit = thread_limit();
  EXPECT_EQ(limit, 4 * cpus);
  const struct {
    int64_t asked, points, threads;
  } cases[] = {{0, 1000000, cpus},
               {1, 1000, 1},
               {1000000, 1000000, limit},
               {1000000, 3, 3},
               {0, 0, 1},
               {limit + 1, limit + 10, limit},
               {limit - 1, limit + 10, limit - 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(walk_threads(c.asked, c.points), c.threads) << c.asked << " for " << c.points;
  }

  const int64_t pieces = 3 * limit;
  const auto distinct_threads =
      [&](const std::function<void(const std::function<void(int64_t)>&)>& call) {
        std::mutex mutex;
        std::set<std::thread::id> ids;
        call([&](int64_t) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          std::lock_guard<std::mutex> lock(mutex);
          ids.insert(std::this_thread::get_id());
        });
        return static_cast<int64_t>(ids.size());
      };
  EXPECT_LE(distinct_threads([&](const auto& work) { run_pieces(pieces, 1000000, work); }), limit);
  EXPECT_LE(distinct_threads(
                [&](const auto& work) { run_pieces_alongside(pieces, 1000000, work, [] {}); }),
            limit);
  // A call from inside a piece runs on threads of its own.
  EXPECT_LE(distinct_threads([&](const auto& work) {
              run_pieces(1, 1, [&](int64_t) { run_pieces(pieces, 1000000, work); });
            }),
            limit);
  EXPECT_LE(pool_threads_started(), limit);
}

// A child of fork() has none of its parent's threads: it runs its pieces on
// threads of its own instead of waiting for the parent's.
TEST(RunPieces, AChildOfForkRunsOnThreadsOfItsOwn) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a child of fork() running its pieces on threads of its own was not tested: "
                  "under ThreadSanitizer such a child cannot start threads";
#endif
  expect_each_piece_once(64, 8);
  ASSERT_GT(pool_threads_started(), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);  // a child that waits for the parent's threads is killed
    std::atomic<int64_t> sum{0};
    run_pieces(64, 8, [&](int64_t k) { sum.fetch_add(k); });
    _exit(sum.load() == 63 * 64 / 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child did not end by itself";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
