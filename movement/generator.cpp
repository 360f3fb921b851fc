// The shared generator: a 64-bit Weyl counter mixed by the SplitMix64
// finaliser. The counter is the whole state, so that every draw is one
// atomic fetch-add on it and every reseed one atomic store: each draw and
// each reseed is atomic on the one shared state, and no mutex is taken.
// Draws from many threads interleave in no fixed order, but none is lost or
// repeated: every fetch-add hands out a counter value of its own.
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

uint64_t next_raw() {
  // Only the atomicity of the increment matters; no other memory is ordered
  // by it.
  return mix64(weyl_counter.value.fetch_add(kGoldenGamma, std::memory_order_relaxed) + kGoldenGamma);
}

}  // namespace

void reseed_shared_generator(int64_t seed) {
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
