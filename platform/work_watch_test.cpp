// The watch's protocol with a stalled worker injected: the worker is held
// until the watch has looked a number of times, so a watch that returns
// before its last worker, or that stops looking while one runs, fails every
// time; and a watch must end with its last worker, not with its next look.
#include "platform/work_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;

// A worker held until release(). The wait is bounded only so that a watch
// that never looks fails instead of hanging the test: `released` tells.
struct stalled_worker {
  std::counting_semaphore<> go{0};
  std::atomic<bool> released{false};
  std::atomic<bool> ended{false};

  void run(work_watch& watch) {
    released.store(go.try_acquire_for(std::chrono::seconds(20)));
    ended.store(true);
    watch.worker_ended();
  }
  void release() { go.release(); }
};

TEST(RunPiecesWatched, LooksWhileAWorkerIsStalledAndEndsOnlyWithIt) {
  constexpr int kLooksBeforeRelease = 3;
  for (const int64_t quick_workers : {0, 1, 5}) {
    work_watch watch(quick_workers + 1);
    stalled_worker stalled;
    std::vector<std::thread> threads;
    for (int64_t k = 0; k < quick_workers; ++k) threads.emplace_back([&] { watch.worker_ended(); });
    threads.emplace_back([&] { stalled.run(watch); });
    int looks = 0;
    watch.watch(milliseconds(1), [&] {
      if (++looks == kLooksBeforeRelease) stalled.release();
    });
    // The watch came back only after the stalled worker's end, which only
    // the watch's own looks could bring about.
    EXPECT_TRUE(stalled.ended.load()) << quick_workers;
    EXPECT_GE(looks, kLooksBeforeRelease) << quick_workers;
    // A watch that came back too early leaves the worker held: let it go.
    if (!stalled.ended.load()) stalled.release();
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(stalled.released.load()) << "the watch stopped looking, " << quick_workers;
  }
}

TEST(RunPiecesWatched, TheLastEndWakesTheWatchBeforeItsFirstLook) {
  // Only the last end's wake-up can end this watch without a look: the
  // first look is 20 seconds away, long past any wake-up; a watch that
  // sleeps out its period instead comes back after that look, and fails.
  work_watch watch(2);
  std::atomic<bool> watching{false};
  std::thread first([&] { watch.worker_ended(); });
  std::thread last([&] {
    while (!watching.load()) std::this_thread::yield();
    watch.worker_ended();
  });
  int looks = 0;
  watching.store(true);
  watch.watch(std::chrono::seconds(20), [&] { ++looks; });
  EXPECT_EQ(looks, 0);
  first.join();
  last.join();
}

TEST(RunPiecesWatched, AWatchOfNoWorkersOrOfEndedOnesReturnsAtOnce) {
  for (const int64_t workers : {0, 1, 4}) {
    work_watch watch(workers);
    for (int64_t k = 0; k < workers; ++k) watch.worker_ended();
    int looks = 0;
    watch.watch(std::chrono::seconds(20), [&] { ++looks; });
    EXPECT_EQ(looks, 0) << workers;
  }
}

TEST(RunPiecesWatched, TheCallerLooksWhileThePoolRunsEveryPieceOnce) {
  const std::thread::id caller = std::this_thread::get_id();
  constexpr int64_t kPieces = 6;
  std::vector<std::atomic<int>> runs(kPieces);
  std::binary_semaphore first_look{0};
  std::atomic<bool> piece_saw_a_look{false};
  bool looked_elsewhere = false;
  bool looked = false;
  run_pieces_watched(
      kPieces,
      [&](int64_t k) {
        // Piece 0 ends only after the caller has looked once.
        if (k == 0) piece_saw_a_look.store(first_look.try_acquire_for(std::chrono::seconds(20)));
        runs[static_cast<std::size_t>(k)].fetch_add(1);
      },
      milliseconds(1),
      [&] {
        if (std::this_thread::get_id() != caller) looked_elsewhere = true;
        if (!looked) first_look.release();
        looked = true;
      });
  EXPECT_TRUE(piece_saw_a_look.load());
  EXPECT_FALSE(looked_elsewhere);
  for (int64_t k = 0; k < kPieces; ++k) EXPECT_EQ(runs[static_cast<std::size_t>(k)].load(), 1) << k;
}

}  // namespace
