// The one generator shared by all moving points: one process-wide sequence,
// a 64-bit Weyl counter mixed by the SplitMix64 finaliser. Every reseed is
// one atomic store of the counter.
//
// A thread takes the sequence's values in blocks: one atomic fetch-add moves
// the shared counter kDrawsPerBlock steps on, and the thread's next draws use
// those steps one after another. That is the schedule in which this thread's
// draws came one after another with no other thread's in between, which the
// one shared generator allows; no value of the sequence is handed out twice.
// A reseed drops the calling thread's block, so its first draw after the
// reseed comes from the new seed; other threads finish the blocks they hold,
// as if their draws had come before the reseed. A bounded draw that rejects
// takes further values, as any draw does.
#ifndef RANDOM_MOVE_MOVEMENT_GENERATOR_H_
#define RANDOM_MOVE_MOVEMENT_GENERATOR_H_

#include <cstdint>

// Steps of the sequence that one atomic operation hands to a thread. The
// walkers would otherwise all hammer the counter's cache line at every move;
// a point's reseed drops its worker's block, so a larger block costs
// nothing even when points take a few moves each.
inline constexpr int kDrawsPerBlock = 1024;

// The steps of the sequence a thread holds: the counter value of its last
// draw and how many steps are left.
struct draw_block {
  uint64_t counter = 0;
  int left = 0;
};

void reseed_shared_generator(int64_t seed);

// A uniform integer in [0, bound), bound >= 1.
uint64_t draw_below(uint64_t bound);

// The same with a block the caller holds for its thread, so that a loop of
// draws reads no thread-local storage and inlines the draw: it must be the
// only block the thread draws from, and the reseed drops it.
void reseed_shared_generator(int64_t seed, draw_block* own);
inline uint64_t draw_below(uint64_t bound, draw_block* own);

namespace generator_detail {

// Bijective, so distinct counter values give distinct outputs.
inline uint64_t mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

inline constexpr uint64_t kGoldenGamma = 0x9e3779b97f4a7c15;

// Takes the next kDrawsPerBlock steps of the shared counter into `block`.
void take_block(draw_block* block);

inline uint64_t next_raw(draw_block* block) {
  if (block->left == 0) [[unlikely]] {
    take_block(block);
  }
  --block->left;
  block->counter += kGoldenGamma;
  return mix64(block->counter);
}

// The end of a draw whose low word fell below the bound: it is kept, or
// drawn again while below 2^64 mod bound.
uint64_t draw_rejected(uint64_t bound, draw_block* block, uint64_t high, uint64_t low);

}  // namespace generator_detail

// Lemire's multiply-shift: the high word of x * bound is uniform in
// [0, bound) once the few low words below 2^64 mod bound are rejected.
inline uint64_t draw_below(uint64_t bound, draw_block* own) {
  __extension__ typedef unsigned __int128 u128;
  const u128 product = static_cast<u128>(generator_detail::next_raw(own)) * bound;
  const auto low = static_cast<uint64_t>(product);
  if (low < bound) [[unlikely]] {
    return generator_detail::draw_rejected(bound, own, static_cast<uint64_t>(product >> 64), low);
  }
  return static_cast<uint64_t>(product >> 64);
}

#endif  // RANDOM_MOVE_MOVEMENT_GENERATOR_H_
