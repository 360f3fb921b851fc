// The operating system's cryptographic random source (getrandom) and random
// 64-bit primes drawn from it.
#ifndef RANDOM_MOVE_PLATFORM_CRYPTO_RANDOM_H_
#define RANDOM_MOVE_PLATFORM_CRYPTO_RANDOM_H_

#include <cstdint>

#include "base/status.h"

// A uniformly chosen prime of exactly 64 bits whose two most significant bits
// are set. Random bytes are fetched in batches; the error names the source.
Status random_prime64(uint64_t* out);

// 64 uniformly random bits from the source, from the calling thread's
// batch.
Status random_u64(uint64_t* out);

// Deterministic primality for every 64-bit number.
bool is_prime64(uint64_t n);

#endif  // RANDOM_MOVE_PLATFORM_CRYPTO_RANDOM_H_
