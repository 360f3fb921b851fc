// The shared generator: a 64-bit Weyl counter mixed by the SplitMix64
// finaliser. The counter is the whole shared state, so that every reseed is
// one atomic store and every block of draws one atomic fetch-add: no mutex is
// taken. Blocks from many threads interleave in no fixed order, but no
// counter value is lost or repeated: every fetch-add hands out steps of its
// own.
#include "movement/generator.h"

#include <atomic>

namespace {

// On a cache line of its own, padded to its end: the walkers hammer it, and
// a variable beside it would be dragged along with every block.
struct alignas(64) padded_counter {
  std::atomic<uint64_t> value{0};
};
static_assert(sizeof(padded_counter) == 64);

padded_counter weyl_counter;

thread_local draw_block own_block;

}  // namespace

namespace generator_detail {

void take_block(draw_block* block) {
  // Only the atomicity of the increment matters; no other memory is
  // ordered by it.
  block->counter =
      weyl_counter.value.fetch_add(kGoldenGamma * kDrawsPerBlock, std::memory_order_relaxed);
  block->left = kDrawsPerBlock;
}

uint64_t draw_rejected(uint64_t bound, draw_block* block, uint64_t high, uint64_t low) {
  __extension__ typedef unsigned __int128 u128;
  const uint64_t threshold = (0 - bound) % bound;
  while (low < threshold) {
    const u128 product = static_cast<u128>(next_raw(block)) * bound;
    high = static_cast<uint64_t>(product >> 64);
    low = static_cast<uint64_t>(product);
  }
  return high;
}

}  // namespace generator_detail

void reseed_shared_generator(int64_t seed, draw_block* own) {
  own->left = 0;
  weyl_counter.value.store(static_cast<uint64_t>(seed), std::memory_order_relaxed);
}

void reseed_shared_generator(int64_t seed) { reseed_shared_generator(seed, &own_block); }

uint64_t draw_below(uint64_t bound) { return draw_below(bound, &own_block); }
