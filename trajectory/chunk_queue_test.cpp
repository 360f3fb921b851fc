#include "trajectory/chunk_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// The first chunk's parse waits until the second one's is done, so the
// parses always end in the other order: a queue that gave chunks back as
// their parses end, or before they end, hands the second chunk over first.
TEST(ChunkQueue, GivesChunksBackInTheOrderHandedOverWhateverOrderTheyParseIn) {
  std::atomic<bool> second_parsed{false};
  std::mutex order_mutex;
  std::vector<std::size_t> parse_order;
  chunk_queue queue(2, 64, [&](trajectory_chunk* piece) {
    if (piece->file == 0) second_parsed.wait(false);
    {
      std::lock_guard<std::mutex> lock(order_mutex);
      parse_order.push_back(piece->file);
    }
    piece->length = 10 + piece->file;  // what the parse leaves in the chunk
    if (piece->file == 1) {
      second_parsed.store(true);
      second_parsed.notify_all();
    }
  });
  const cell_batch none;
  for (std::size_t k = 0; k < 2; ++k) {
    std::unique_ptr<trajectory_chunk> piece = queue.take_free();
    ASSERT_NE(piece, nullptr);
    piece->start(k, "p.txt", true, &none);
    queue.submit(std::move(piece));
  }
  for (std::size_t k = 0; k < 2; ++k) {
    ASSERT_TRUE(queue.in_flight());
    std::unique_ptr<trajectory_chunk> piece = queue.take_oldest();
    EXPECT_EQ(piece->file, k);
    EXPECT_EQ(piece->length, 10 + k);
    queue.give_back(std::move(piece));
  }
  EXPECT_FALSE(queue.in_flight());
  EXPECT_EQ(parse_order, (std::vector<std::size_t>{1, 0}));
}

// The parse is held until the reading thread is about to wait for it: a
// queue that gave a chunk back without waiting for its parse to end would
// give it back unparsed, every time.
TEST(ChunkQueue, GivesAChunkBackOnlyOnceItsParseHasEnded) {
  std::atomic<bool> released{false};
  const auto release = [&released] {
    released.store(true);
    released.notify_all();
  };
  std::atomic<int> waits{0};
  chunk_queue queue(
      1, 64,
      [&](trajectory_chunk* piece) {
        released.wait(false);
        piece->length = 42;
      },
      [&] {
        ++waits;
        release();
      });
  const cell_batch none;
  std::unique_ptr<trajectory_chunk> piece = queue.take_free();
  piece->start(0, "p.txt", true, &none);
  queue.submit(std::move(piece));
  piece = queue.take_oldest();
  const std::size_t length = piece->length;
  release();  // so that a faulty queue's worker still ends
  EXPECT_EQ(length, 42u);
  EXPECT_EQ(waits.load(), 1);
  queue.give_back(std::move(piece));
}

// Memory is bounded: no more chunks are made than keep the workers busy,
// and a chunk given back is the one taken next.
TEST(ChunkQueue, MakesAtMostTwoChunksAWorkerAndTwoMore) {
  for (const unsigned workers : {0u, 1u, 3u}) {
    SCOPED_TRACE(workers);
    chunk_queue queue(workers, 64, [](trajectory_chunk*) {});
    const cell_batch none;
    const std::size_t most = workers == 0 ? 1 : 2 * workers + 2;
    std::vector<trajectory_chunk*> made;
    for (std::size_t k = 0; k < most; ++k) {
      std::unique_ptr<trajectory_chunk> piece = queue.take_free();
      ASSERT_NE(piece, nullptr);
      made.push_back(piece.get());
      piece->start(k, "p.txt", k == 0, &none);
      queue.submit(std::move(piece));
    }
    EXPECT_EQ(queue.take_free(), nullptr);
    std::unique_ptr<trajectory_chunk> oldest = queue.take_oldest();
    EXPECT_EQ(oldest.get(), made[0]);
    queue.give_back(std::move(oldest));
    std::unique_ptr<trajectory_chunk> again = queue.take_free();
    EXPECT_EQ(again.get(), made[0]);
    EXPECT_EQ(queue.take_free(), nullptr);
    queue.give_back(std::move(again));
    while (queue.in_flight()) queue.give_back(queue.take_oldest());
  }
}

}  // namespace
