// The shared generator: a 64-bit Weyl counter mixed by the SplitMix64
// finaliser. The counter is the whole shared state, so that every reseed is
// one atomic store and every block of draws one atomic fetch-add: no mutex is
// taken. Blocks from many threads interleave in no fixed order, but no
// counter value is lost or repeated: every fetch-add hands out steps of its
// own.
#include "movement/generator.h"

#include <atomic>

namespace {

constexpr uint64_t kGoldenGamma = 0x9e3779b97f4a7c15;

// On a cache line of its own, padded to its end: the walkers hammer it, and
// a variable beside it would be dragged along with every draw.
struct alignas(64) padded_counter {
  std::atomic<uint64_t> value{0};
};
static_assert(sizeof(padded_counter) == 64);

padded_counter weyl_counter;

// Bijective, so distinct counter values give distinct outputs.
uint64_t mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
  z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
  return z ^ (z >> 31);
}

// The steps of the sequence this thread holds: the counter value of its
// last draw and how many steps are left.
struct draw_block {
  uint64_t counter = 0;
  int left = 0;
};
thread_local draw_block own_block;

uint64_t next_raw() {
  draw_block& block = own_block;
  if (block.left == 0) {
    // Only the atomicity of the increment matters; no other memory is
    // ordered by it.
    block.counter = weyl_counter.value.fetch_add(kGoldenGamma * kDrawsPerBlock,
                                                 std::memory_order_relaxed);
    block.left = kDrawsPerBlock;
  }
  --block.left;
  block.counter += kGoldenGamma;
  return mix64(block.counter);
}

}  // namespace

void reseed_shared_generator(int64_t seed) {
  own_block.left = 0;
  weyl_counter.value.store(static_cast<uint64_t>(seed), std::memory_order_relaxed);
}

uint64_t draw_below(uint64_t bound) {
  // Lemire's multiply-shift: the high word of x * bound is uniform in
  // [0, bound) once the few low words below 2^64 mod bound are rejected.
  __extension__ typedef unsigned __int128 u128;
  u128 product = static_cast<u128>(next_raw()) * bound;
  uint64_t low = static_cast<uint64_t>(product);
  if (low < bound) {
    const uint64_t threshold = (0 - bound) % bound;
    while (low < threshold) {
      product = static_cast<u128>(next_raw()) * bound;
      low = static_cast<uint64_t>(product);
    }
  }
  return static_cast<uint64_t>(product >> 64);
}
