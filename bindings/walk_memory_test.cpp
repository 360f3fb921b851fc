/*
 * Checks the size estimate and the refusal made from it, using one builder of walks for each
 * binding. The builders differ in the bytes kept per position and in the names that the messages
 * must carry. Most cases pass the memory size as an argument, so their limits and texts don't
 * depend on the machine; the last test alone uses the overload that asks the machine.
 */
#include "bindings/walk_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr double kGiB = 1024.0 * 1024 * 1024;

kept_walk python_walk(int64_t points, int64_t moves) {
  return {points, moves, 0, "walk()", "density()"};
}

// The R package keeps a data frame of four 32-bit columns, the start
// included, beside the engine's buffer.
kept_walk r_walk(int64_t points, int64_t moves) {
  return {points, moves, 16, "rm_walk", "rm_density"};
}

TEST(WalkBytes, AreTheEnginesBufferAndWhatTheBindingKeeps) {
  EXPECT_EQ(walk_bytes(python_walk(3, 10)), 3 * 10 * 8);
  EXPECT_EQ(walk_bytes(r_walk(3, 10)), 3 * 10 * 8 + 3 * 11 * 16);
  EXPECT_EQ(walk_bytes(r_walk(3, 0)), 3 * 16);  // the starts alone
  // Beyond 64 bits, still the size.
  EXPECT_EQ(walk_bytes(python_walk(int64_t{1} << 40, int64_t{1} << 40)), std::ldexp(8.0, 80));
}

// The limit is inclusive: 4 x 32 x 8 is exactly 1024 bytes, and the second walk needs 48 + 128 =
// 176.
TEST(CheckWalkFits, TakesAWalkUpToTheMemoryAndRefusesOneByteMore) {
  EXPECT_TRUE(check_walk_fits(python_walk(4, 32), 1024).is_ok());
  EXPECT_EQ(check_walk_fits(python_walk(4, 32), 1023).kind(), status_kind::kOutOfMemory);
  EXPECT_TRUE(check_walk_fits(r_walk(2, 3), 2 * 3 * 8 + 2 * 4 * 16).is_ok());
  EXPECT_FALSE(check_walk_fits(r_walk(2, 3), 2 * 3 * 8 + 2 * 4 * 16 - 1).is_ok());
  // A machine that does not say its memory refuses nothing.
  EXPECT_TRUE(check_walk_fits(python_walk(int64_t{1} << 40, int64_t{1} << 40), 0).is_ok());
}

TEST(CheckWalkFits, SaysWhatItNeedsAndWhatToUseInsteadInTheBindingsNames) {
  EXPECT_EQ(check_walk_fits(python_walk(1000000, 1000000000), 16 * kGiB).message(),
            "walk(): the positions of 1000000 points of 1000000000 moves need 7.1 PiB, more "
            "than the 16.0 GiB of this machine's memory; density() counts their visits without "
            "keeping them");
  EXPECT_EQ(check_walk_fits(r_walk(1, 1000000000), 16 * kGiB).message(),
            "rm_walk: the positions of 1 point of 1000000000 moves need 22.4 GiB, more than the "
            "16.0 GiB of this machine's memory; rm_density counts their visits without keeping "
            "them");
  // 2 x 1 x 8 + 2 x 2 x 16 = 80: small sizes print as whole bytes, and a count of 1 takes the
  // singular.
  EXPECT_EQ(check_walk_fits(r_walk(2, 1), 64).message(),
            "rm_walk: the positions of 2 points of 1 move need 80 bytes, more than the 64 bytes "
            "of this machine's memory; rm_density counts their visits without keeping them");
}

TEST(CheckWalkFits, ChecksAgainstThisMachinesMemory) {
  EXPECT_TRUE(check_walk_fits(python_walk(1000, 1000)).is_ok());
  // 2^83 bytes exceed any real memory, but a size reported as 0 would let them pass, so this needs
  // a machine that tells its memory.
  EXPECT_FALSE(check_walk_fits(python_walk(int64_t{1} << 40, int64_t{1} << 40)).is_ok());
}

}  // namespace
