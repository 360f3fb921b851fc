// The schedule's one rule, checked as tasks start: tile k takes pass p only
// after itself and its neighbours have finished pass p - 1, and no
// neighbour has started a pass beyond p. One task stalls until no other
// task has started for a while, so that the others run as far ahead as the
// schedule lets them: a schedule that let a neighbour past the stalled tile
// is caught at that neighbour's start.
#include "exact/tile_schedule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct record {
  std::mutex mutex;
  std::vector<int64_t> started, finished;  // passes started and finished, by tile
  std::vector<std::string> faults;
  std::atomic<int64_t> starts{0};
};

TEST(TileSchedule, NoTileGetsAheadOfItsNeighbours) {
  const int64_t ny = 4, nx = 5, passes = 6;
  for (const int64_t stalled : {0, 7, 19}) {
    tile_schedule schedule(ny, nx, passes);
    record r;
    r.started.assign(ny * nx, 0);
    r.finished.assign(ny * nx, 0);
    const auto task = [&](int64_t k, int64_t p) {
      {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.started[k] != p)
          r.faults.push_back("tile " + std::to_string(k) + " takes pass " + std::to_string(p) +
                             " out of turn");
        for (int64_t y = std::max<int64_t>(k / nx - 1, 0); y <= std::min(k / nx + 1, ny - 1); ++y) {
          for (int64_t x = std::max<int64_t>(k % nx - 1, 0); x <= std::min(k % nx + 1, nx - 1);
               ++x) {
            const int64_t n = y * nx + x;
            if (r.finished[n] < p || r.started[n] > p + 1) {
              r.faults.push_back("tile " + std::to_string(k) + " takes pass " + std::to_string(p) +
                                 " beside tile " + std::to_string(n) + " at " +
                                 std::to_string(r.finished[n]) + "/" +
                                 std::to_string(r.started[n]));
            }
          }
        }
        ++r.started[k];
      }
      ++r.starts;
      if (k == stalled && p == 2) {
        // Until the others have gone as far as they may.
        for (int64_t seen = -1; seen != r.starts.load();) {
          seen = r.starts.load();
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }
      std::lock_guard<std::mutex> lock(r.mutex);
      ++r.finished[k];
    };
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t) workers.emplace_back([&] { schedule.work(task, stop); });
    for (std::thread& w : workers) w.join();
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    for (int64_t k = 0; k < ny * nx; ++k) EXPECT_EQ(r.finished[k], passes);
    EXPECT_EQ(schedule.tasks_done(), ny * nx * passes);
  }
}

// A stop reaches a worker that waits for a task as well as one that works.
TEST(TileSchedule, AStopWakesWaitingWorkers) {
  tile_schedule schedule(1, 2, 3);
  std::atomic<bool> stop{false};
  std::promise<void> stalled;
  std::atomic<bool> release{false};
  const auto task = [&](int64_t k, int64_t p) {
    if (k == 0 && p == 0) {
      stalled.set_value();
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  auto first = std::async(std::launch::async, [&] { schedule.work(task, stop); });
  stalled.get_future().wait();
  // Tile 1 takes pass 0, then waits for tile 0.
  auto second = std::async(std::launch::async, [&] { schedule.work(task, stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  schedule.stop_waiting();
  EXPECT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  release = true;
  EXPECT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_LT(schedule.tasks_done(), schedule.tasks());
}

}  // namespace
