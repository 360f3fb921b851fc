/*
 * Checks is_prime64 against a sieve and a table of known numbers, then uses it to judge what
 * random_prime64 draws, so that test leans on the first two. The raw source is checked by counting
 * set bits over many words. The error path needs a getrandom that fails, which a seccomp filter
 * provides; a filter cannot be taken off again, so that part runs in a death test's child process.
 */
#include "platform/crypto_random.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace {

// The range crosses 257 * 257 = 66049, below which trial division alone decides, so both that
// shortcut and the Miller-Rabin rounds are compared with the sieve.
TEST(IsPrime64, AgreesWithASieveBelow300000) {
  const std::size_t limit = 300000;
  std::vector<bool> composite(limit, false);
  composite[0] = composite[1] = true;
  for (std::size_t p = 2; p * p < limit; ++p) {
    if (composite[p]) continue;
    // Starting at p * p is enough: a smaller multiple of p has a smaller prime factor and is
    // marked already.
    for (std::size_t m = p * p; m < limit; m += p) composite[m] = true;
  }
  for (std::size_t n = 0; n < limit; ++n) {
    ASSERT_EQ(is_prime64(n), !composite[n]) << n;
  }
}

TEST(IsPrime64, LargePrimesAndComposites) {
  struct prime_case {
    uint64_t n;
    bool prime;
    const char* what;
  };
  // 1373653 = 829 x 1657 has no factor up to 251, so it gets past trial division; bases 2 and 3
  // let it through and base 5 turns it away. The uint64_t factor widens the products, which would
  // wrap in 32 bits.
  const prime_case cases[] = {
      {2305843009213693951u, true, "2^61 - 1"},
      {9223372036854775783u, true, "largest prime below 2^63"},
      {18446744073709551557u, true, "largest 64-bit prime"},
      {18446744073709551615u, false, "2^64 - 1"},
      {18446744073709551613u, false, "2^64 - 3 = 13 x 1418980313362273201"},
      {4294967291u * uint64_t{4294967279u}, false, "product of two 32-bit primes"},
      {4294967291u * uint64_t{4294967291u}, false, "square of a 32-bit prime"},
      {561, false, "Carmichael"},
      {41041, false, "Carmichael"},
      {321197185, false, "Carmichael"},
      {2047, false, "strong pseudoprime to base 2"},
      {1373653, false, "strong pseudoprime to bases 2, 3"},
      {25326001, false, "strong pseudoprime to bases 2, 3, 5"},
      {3215031751u, false, "strong pseudoprime to bases 2 to 7"},
      {2152302898747u, false, "strong pseudoprime to bases 2 to 11"},
      {3474749660383u, false, "strong pseudoprime to bases 2 to 13"},
      {341550071728321u, false, "strong pseudoprime to bases 2 to 17"},
      {3825123056546413051u, false, "strong pseudoprime to bases 2 to 23"},
      {(uint64_t{1} << 63) + 29, true, "2^63 + 29"},
      {(uint64_t{1} << 63) + 9, false, "2^63 + 9 = 6619867 x 1393286607851, past the sieve"},
      {13835058055282163729u, true, "2^63 + 2^62 + 17"},
  };
  for (const prime_case& c : cases) EXPECT_EQ(is_prime64(c.n), c.prime) << c.n << " " << c.what;
}

TEST(RandomPrime64, HasTheTwoTopBitsSetAndIsPrime) {
  std::set<uint64_t> seen;
  for (int k = 0; k < 300; ++k) {
    uint64_t prime = 0;
    ASSERT_TRUE(random_prime64(&prime).is_ok());
    EXPECT_EQ(prime >> 62, 3u) << prime;
    EXPECT_TRUE(is_prime64(prime)) << prime;
    seen.insert(prime);
  }
  EXPECT_EQ(seen.size(), 300u);  // a repeat among 2^56 primes means a broken source
}

TEST(RandomU64, EveryBitIsSetHalfTheTime) {
  constexpr int kWords = 4000;
  int set[64] = {};
  for (int k = 0; k < kWords; ++k) {
    uint64_t word = 0;
    ASSERT_TRUE(random_u64(&word).is_ok());
    for (int bit = 0; bit < 64; ++bit) set[bit] += static_cast<int>(word >> bit & 1);
  }
  // Hoeffding over the 64 bits: a count 300 from 2000 has probability
  // below 128 exp(-2 * 300^2 / 4000), about 3e-18.
  for (int bit = 0; bit < 64; ++bit) EXPECT_NEAR(set[bit], kWords / 2, 300) << "bit " << bit;
}

// Makes every later getrandom call in this process fail with ENOSYS.
bool forbid_getrandom() {
  // A matching call number falls through to the ENOSYS return; any other skips one instruction to
  // the allow.
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  // An unprivileged process may install a filter only after giving up new privileges, so the order
  // matters.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Exits 0 when the source's failure comes back as an error naming it.
[[noreturn]] void draw_until_the_source_fails() {
  // The exit status tells the failures apart: 3 no filter, 4 another message, 5 no error at all.
  if (!forbid_getrandom()) _exit(3);
  // What is left of the current batch may still give a prime or two.
  for (int k = 0; k < 1000; ++k) {
    // A batch holds 512 / 8 = 64 words and a prime takes at least one, so 1000 primes must force a
    // refill.
    uint64_t prime = 0;
    Status status = random_prime64(&prime);
    if (!status.is_ok()) _exit(status.message() == "getrandom: Function not implemented" ? 0 : 4);
  }
  _exit(5);
}

TEST(RandomPrime64DeathTest, SourceFailureIsAnErrorNamingGetrandom) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(draw_until_the_source_fails(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
