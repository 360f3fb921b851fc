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
// walkers would otherwise all hammer the counter's cache line at every move.
inline constexpr int kDrawsPerBlock = 64;

void reseed_shared_generator(int64_t seed);

// A uniform integer in [0, bound), bound >= 1.
uint64_t draw_below(uint64_t bound);

#endif  // RANDOM_MOVE_MOVEMENT_GENERATOR_H_
