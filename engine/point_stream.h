// Each point's own stream of random numbers: xoshiro256** (Blackman and
// Vigna), its state seeded from (seed, point number) by SplitMix64, and
// slots drawn from it without modulo bias by Lemire's multiply-shift.
//
// Below a bound of at most 2^32 - 1 a draw takes 32-bit words, two from
// each output: its low half, then its high half. That halves the work of
// the generator on the walk's path, where it was a fifth of a move.
//
// Point k's four state words are outputs 4k + 1 to 4k + 4 of SplitMix64
// started at `seed`: output j is mix64(seed + j * golden gamma). mix64 is a
// bijection, so the words of one point differ and the state is never all
// zero; distinct points get distinct states.
//
// Values only, no shared state: safe on any thread.
#ifndef RANDOM_MOVE_ENGINE_POINT_STREAM_H_
#define RANDOM_MOVE_ENGINE_POINT_STREAM_H_

#include <cstdint>

#include "movement/generator.h"

struct point_stream {
  uint64_t s[4];
};

inline uint64_t splitmix64_output(uint64_t seed, uint64_t j) {
  return generator_detail::mix64(seed + j * generator_detail::kGoldenGamma);
}

inline point_stream stream_of_point(uint64_t seed, int64_t point) {
  const uint64_t first = static_cast<uint64_t>(point) * 4 + 1;
  return point_stream{{splitmix64_output(seed, first), splitmix64_output(seed, first + 1),
                       splitmix64_output(seed, first + 2), splitmix64_output(seed, first + 3)}};
}

inline uint64_t rotate_left(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// xoshiro256**: the next 64-bit output.
inline uint64_t next_output(point_stream& g) {
  uint64_t* s = g.s;
  const uint64_t result = rotate_left(s[1] * 5, 7) * 9;
  const uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotate_left(s[3], 45);
  return result;
}

// The outputs a draw below `bound` rejects lie below 2^64 mod bound.
inline uint64_t rejection_threshold(uint64_t bound) { return (0 - bound) % bound; }

// A uniform integer in [0, bound), bound >= 1, `threshold` being
// rejection_threshold(bound): the high word of x * bound for the first
// output x whose low word is not below the threshold.
inline uint64_t draw_slot(point_stream& g, uint64_t bound, uint64_t threshold) {
  __extension__ typedef unsigned __int128 u128;
  u128 product = static_cast<u128>(next_output(g)) * bound;
  while (static_cast<uint64_t>(product) < threshold) [[unlikely]] {
      product = static_cast<u128>(next_output(g)) * bound;
    }
  return static_cast<uint64_t>(product >> 64);
}

// A point's stream read as 32-bit words: the low half of each output, then
// its high half.
struct point_words {
  point_stream stream;
  uint32_t high = 0;  // the high half of the last output, while unread
  bool high_unread = false;
};

inline uint32_t next_word(point_words& w) {
  if (w.high_unread) {
    w.high_unread = false;
    return w.high;
  }
  const uint64_t x = next_output(w.stream);
  w.high = static_cast<uint32_t>(x >> 32);
  w.high_unread = true;
  return static_cast<uint32_t>(x);
}

// The outputs a 32-bit draw below `bound` rejects lie below 2^32 mod bound.
inline uint32_t narrow_rejection_threshold(uint32_t bound) {
  return static_cast<uint32_t>(0 - bound) % bound;
}

// A uniform integer in [0, bound), 1 <= bound < 2^32, `threshold` being
// narrow_rejection_threshold(bound): the high half of w * bound for the
// first word w whose product's low half is not below the threshold.
inline uint32_t draw_narrow_slot(point_words& w, uint32_t bound, uint32_t threshold) {
  uint64_t product = uint64_t{next_word(w)} * bound;
  while (static_cast<uint32_t>(product) < threshold) [[unlikely]] {
      product = uint64_t{next_word(w)} * bound;
    }
  return static_cast<uint32_t>(product >> 32);
}

// A point's slot draws, as the walks take them: two from each output of its
// generator below a bound of 2^32 (narrow_draw), one from each above
// (wide_draw). The sampling engine and the walk with fates share them, so
// both draw the same slots from the same stream.
struct narrow_draw {
  uint32_t bound;
  uint32_t threshold;
  explicit narrow_draw(uint64_t b)
      : bound(static_cast<uint32_t>(b)), threshold(narrow_rejection_threshold(bound)) {}
  uint64_t operator()(point_words& w) const { return draw_narrow_slot(w, bound, threshold); }
};
struct wide_draw {
  uint64_t bound;
  uint64_t threshold;
  explicit wide_draw(uint64_t b) : bound(b), threshold(rejection_threshold(b)) {}
  uint64_t operator()(point_words& w) const { return draw_slot(w.stream, bound, threshold); }
};

#endif  // RANDOM_MOVE_ENGINE_POINT_STREAM_H_
