// Random 64-bit primes from the operating system's cryptographic source.
// Candidates come from a per-thread batch of random bytes, so that a prime
// costs a fraction of one getrandom call; trial division by small primes
// throws out most composites before the Miller-Rabin test.
#include "platform/crypto_random.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

__extension__ typedef unsigned __int128 u128;

// --- the random source -----------------------------------------------------

constexpr std::size_t kBatchBytes = 512;

struct random_batch {
  unsigned char bytes[kBatchBytes];
  std::size_t used = kBatchBytes;  // empty until the first refill
};

thread_local random_batch batch;

std::string error_text(int errno_value) {
  char buffer[128];
  // The GNU strerror_r, thread-safe, may return a static string instead of
  // filling the buffer.
  return strerror_r(errno_value, buffer, sizeof buffer);
}

Status refill(random_batch& b) {
  std::size_t filled = 0;
  while (filled < kBatchBytes) {
    const ssize_t got = getrandom(b.bytes + filled, kBatchBytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int failure = errno;
      return Status::io_error("getrandom: " + error_text(failure), failure);
    }
    filled += static_cast<std::size_t>(got);
  }
  b.used = 0;
  return Status::ok();
}

// --- trial division --------------------------------------------------------

// For an odd prime p: n is divisible by p exactly when n * p^-1 (mod 2^64)
// is at most (2^64 - 1) / p. One multiplication, no division.
struct odd_divisor {
  uint64_t inverse;
  uint64_t limit;
};

constexpr uint64_t inverse_mod_2_64(uint64_t odd) {
  uint64_t x = odd;  // correct to 3 bits; each Newton step doubles them
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}

constexpr std::array<uint64_t, 53> kOddPrimes = {
    3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,
    71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157,
    163, 167, 173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251};

constexpr std::array<odd_divisor, kOddPrimes.size()> make_divisors() {
  std::array<odd_divisor, kOddPrimes.size()> divisors{};
  for (std::size_t k = 0; k < kOddPrimes.size(); ++k) {
    divisors[k] = {inverse_mod_2_64(kOddPrimes[k]), UINT64_MAX / kOddPrimes[k]};
  }
  return divisors;
}

constexpr auto kDivisors = make_divisors();

// Whether an odd n has a small odd prime factor other than itself.
bool has_small_factor(uint64_t n) {
  for (std::size_t k = 0; k < kDivisors.size(); ++k) {
    if (n * kDivisors[k].inverse <= kDivisors[k].limit) return n != kOddPrimes[k];
  }
  return false;
}

// --- Miller-Rabin ----------------------------------------------------------

// Arithmetic modulo an odd n in Montgomery form (x stands for x * 2^64 mod
// n): a product costs two 64 x 64 -> 128-bit multiplications and no
// division, which makes the test several times faster than taking
// unsigned __int128 products modulo n.
struct montgomery {
  uint64_t n;
  uint64_t n_inverse;  // n^-1 mod 2^64
  uint64_t one;        // 2^64 mod n
  uint64_t r_squared;  // 2^128 mod n

  explicit montgomery(uint64_t odd)
      : n(odd),
        n_inverse(inverse_mod_2_64(odd)),
        one((0 - odd) % odd),
        r_squared(static_cast<uint64_t>(static_cast<u128>(one) * one % odd)) {}

  // a * b / 2^64 mod n, for a, b < n: t - m * n is divisible by 2^64 when
  // m = t * n^-1 mod 2^64, and the quotient lies in (-n, n).
  uint64_t multiply(uint64_t a, uint64_t b) const {
    const u128 t = static_cast<u128>(a) * b;
    const uint64_t m = static_cast<uint64_t>(t) * n_inverse;
    const uint64_t high = static_cast<uint64_t>(t >> 64);
    const uint64_t mn_high = static_cast<uint64_t>((static_cast<u128>(m) * n) >> 64);
    return high >= mn_high ? high - mn_high : high - mn_high + n;
  }
};

// Whether odd n is a strong probable prime to each of `bases` (all below
// n). The bases' powers are computed side by side: their multiplication
// chains are independent, so the processor overlaps them.
template <std::size_t K>
bool strong_probable_prime(const montgomery& mont, const std::array<uint64_t, K>& bases) {
  const uint64_t n = mont.n;
  uint64_t d = n - 1;
  int twos = 0;
  while ((d & 1) == 0) {
    d >>= 1;
    ++twos;
  }
  std::array<uint64_t, K> x, power;
  for (std::size_t k = 0; k < K; ++k) {
    x[k] = mont.one;
    power[k] = mont.multiply(bases[k], mont.r_squared);
  }
  for (uint64_t e = d; e != 0; e >>= 1) {
    if (e & 1) {
      for (std::size_t k = 0; k < K; ++k) x[k] = mont.multiply(x[k], power[k]);
    }
    for (std::size_t k = 0; k < K; ++k) power[k] = mont.multiply(power[k], power[k]);
  }
  const uint64_t minus_one = n - mont.one;
  for (std::size_t k = 0; k < K; ++k) {
    uint64_t y = x[k];
    bool passed = y == mont.one || y == minus_one;
    for (int r = 1; r < twos && !passed; ++r) {
      y = mont.multiply(y, y);
      passed = y == minus_one;
    }
    if (!passed) return false;
  }
  return true;
}

// The first twelve primes as bases decide primality for every n below
// 3.18 * 10^23, so for every 64-bit n. Base 2 alone turns away nearly every
// composite, so it goes first, and the other eleven only see the primes.
constexpr std::array<uint64_t, 1> kFirstWitness = {2};
constexpr std::array<uint64_t, 11> kOtherWitnesses = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};

}  // namespace

Status random_u64(uint64_t* out) {
  if (batch.used + sizeof *out > kBatchBytes) {
    Status status = refill(batch);
    if (!status.is_ok()) return status;
  }
  std::memcpy(out, batch.bytes + batch.used, sizeof *out);
  batch.used += sizeof *out;
  return Status::ok();
}

bool is_prime64(uint64_t n) {
  if (n < 2) return false;
  if ((n & 1) == 0) return n == 2;
  if (has_small_factor(n)) return false;
  if (n < 257 * 257) return true;  // no factor up to 256: prime
  const montgomery mont(n);
  return strong_probable_prime(mont, kFirstWitness) && strong_probable_prime(mont, kOtherWitnesses);
}

Status random_prime64(uint64_t* out) {
  // Every try is a fresh uniform candidate, so each prime with its two top
  // bits set is equally likely.
  constexpr uint64_t kForcedBits = (uint64_t{3} << 62) | 1;
  for (;;) {
    uint64_t candidate = 0;
    Status status = random_u64(&candidate);
    if (!status.is_ok()) return status;
    candidate |= kForcedBits;
    if (is_prime64(candidate)) {
      *out = candidate;
      return Status::ok();
    }
  }
}
