// The one generator shared by all moving points. Every draw and every reseed
// is a single atomic operation on the one shared state; no lock is taken.
#ifndef RANDOM_MOVE_MOVEMENT_GENERATOR_H_
#define RANDOM_MOVE_MOVEMENT_GENERATOR_H_

#include <cstdint>

void reseed_shared_generator(int64_t seed);

// A uniform integer in [0, bound), bound >= 1.
uint64_t draw_below(uint64_t bound);

#endif  // RANDOM_MOVE_MOVEMENT_GENERATOR_H_
