/*
 * Checks the integer parsers against tables of texts, with one parameterized fixture for each
 * function. A row holds a text, the error code and the value that the output must hold afterwards,
 * and the test body runs once for each row. The output is compared on failure too, because callers
 * get the nearest bound after a range error and 0 after a syntax error. Many rows lie on the edges
 * of the 64-bit types or at the point where the two kinds of error compete.
 */
#include "base/parse_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct int_case {
  std::string text;
  NumError error;
  int64_t value;  // what *out holds afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// int_case. With it a failing row is shown by its text instead of as raw bytes.
void PrintTo(const int_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class PrefixedGrammar : public testing::TestWithParam<int_case> {};

TEST_P(PrefixedGrammar, ReadsOrRefuses) {
  const int_case& c = GetParam();
  // No row expects 12345, so a path that returns without setting the output is noticed.
  int64_t out = 12345;
  // EXPECT rather than ASSERT, so that a wrong code and a wrong value are both reported for the
  // same row.
  EXPECT_EQ(parse_int64_prefixed(c.text, &out), c.error);
  EXPECT_EQ(out, c.value);
}

// The bounds are not symmetric: a magnitude of 2^63 is kMin with a minus sign and out of range
// without one. Some rows, such as 18446744073709551615, fit the unsigned magnitude and fail only
// when the sign is applied; -18446744073709551616 already overflows during the scan.
INSTANTIATE_TEST_SUITE_P(
    Decimal, PrefixedGrammar,
    testing::Values(int_case{"0", NumError::kNone, 0}, int_case{"7", NumError::kNone, 7},
                    int_case{"+42", NumError::kNone, 42}, int_case{"-5", NumError::kNone, -5},
                    int_case{"-0", NumError::kNone, 0}, int_case{"1_000", NumError::kNone, 1000},
                    int_case{"1_2_3", NumError::kNone, 123},
                    int_case{"9223372036854775807", NumError::kNone, kMax},
                    int_case{"-9223372036854775808", NumError::kNone, kMin},
                    int_case{"9223372036854775808", NumError::kRange, kMax},
                    int_case{"-9223372036854775809", NumError::kRange, kMin},
                    int_case{"18446744073709551615", NumError::kRange, kMax},
                    int_case{"-18446744073709551616", NumError::kRange, kMin},
                    int_case{"99999999999999999999999", NumError::kRange, kMax}));

// A leading 0 without a letter means octal, so 010 is 8. In 0_10 that same 0 also counts as the
// digit an underscore must follow. 0x1_0000_0000_0000_0000 is 2^64, one more than the magnitude
// can hold.
INSTANTIATE_TEST_SUITE_P(
    BasePrefixes, PrefixedGrammar,
    testing::Values(int_case{"0x10", NumError::kNone, 16}, int_case{"0X1f", NumError::kNone, 31},
                    int_case{"0xABCdef", NumError::kNone, 0xabcdef},
                    int_case{"-0x10", NumError::kNone, -16}, int_case{"0o17", NumError::kNone, 15},
                    int_case{"0O17", NumError::kNone, 15}, int_case{"010", NumError::kNone, 8},
                    int_case{"-010", NumError::kNone, -8}, int_case{"00", NumError::kNone, 0},
                    int_case{"0b101", NumError::kNone, 5}, int_case{"0B11", NumError::kNone, 3},
                    int_case{"0x_1f", NumError::kNone, 31}, int_case{"0b_1_0", NumError::kNone, 2},
                    int_case{"0_10", NumError::kNone, 8},
                    int_case{"0x7fffffffffffffff", NumError::kNone, kMax},
                    int_case{"-0x8000000000000000", NumError::kNone, kMin},
                    int_case{"0x8000000000000000", NumError::kRange, kMax},
                    int_case{"0x1_0000_0000_0000_0000", NumError::kRange, kMax},
                    int_case{"0777777777777777777777", NumError::kNone, kMax}));

// A bare 0x is too short to count as a hex prefix, so it is scanned as octal and the x is refused
// as a digit. 0x_ does have the prefix and scans as zero, but then fails because its underscore
// has no digit behind it. In 08 the 8 is no octal digit.
INSTANTIATE_TEST_SUITE_P(
    Refused, PrefixedGrammar,
    testing::Values(int_case{"", NumError::kSyntax, 0}, int_case{"+", NumError::kSyntax, 0},
                    int_case{"-", NumError::kSyntax, 0}, int_case{"+-1", NumError::kSyntax, 0},
                    int_case{" 1", NumError::kSyntax, 0}, int_case{"1 ", NumError::kSyntax, 0},
                    int_case{"abc", NumError::kSyntax, 0}, int_case{"08", NumError::kSyntax, 0},
                    int_case{"09", NumError::kSyntax, 0}, int_case{"0x", NumError::kSyntax, 0},
                    int_case{"0b", NumError::kSyntax, 0}, int_case{"0o", NumError::kSyntax, 0},
                    int_case{"0x_", NumError::kSyntax, 0}, int_case{"0xg", NumError::kSyntax, 0},
                    int_case{"0b2", NumError::kSyntax, 0}, int_case{"0o8", NumError::kSyntax, 0},
                    int_case{"1__0", NumError::kSyntax, 0}, int_case{"_1", NumError::kSyntax, 0},
                    int_case{"1_", NumError::kSyntax, 0}, int_case{"0x__1", NumError::kSyntax, 0},
                    int_case{"0_", NumError::kSyntax, 0}, int_case{"-_1", NumError::kSyntax, 0},
                    int_case{"1.0", NumError::kSyntax, 0}, int_case{"1e3", NumError::kSyntax, 0},
                    int_case{"0x1p4", NumError::kSyntax, 0},
                    // Only a number is out of range: text that is not one is
                    // refused as such, however many digits come first.
                    int_case{"x99999999999999999999", NumError::kSyntax, 0},
                    int_case{"9223372036854775808x", NumError::kSyntax, 0},
                    int_case{"99999999999999999999x", NumError::kSyntax, 0}));

// Shares the row type with PrefixedGrammar but has its own fixture, so that the same text can be
// expected to read differently in the two grammars.
class DecimalGrammar : public testing::TestWithParam<int_case> {};

TEST_P(DecimalGrammar, ReadsOrRefuses) {
  const int_case& c = GetParam();
  int64_t out = 12345;
  EXPECT_EQ(parse_int64_decimal(c.text, &out), c.error);
  EXPECT_EQ(out, c.value);
}

// Here 010 is ten, and prefixes and underscores are errors. The long row of zeros ending in 42
// goes past the nineteen digits that are read without an overflow test, and shows that the value
// counts, not the length. In the last row the number is already past kMax, but the x after it
// still makes the text a syntax error.
INSTANTIATE_TEST_SUITE_P(
    Coordinates, DecimalGrammar,
    testing::Values(int_case{"0", NumError::kNone, 0}, int_case{"25", NumError::kNone, 25},
                    int_case{"+3", NumError::kNone, 3}, int_case{"-3", NumError::kNone, -3},
                    int_case{"007", NumError::kNone, 7}, int_case{"010", NumError::kNone, 10},
                    int_case{"0000000000000000000000000042", NumError::kNone, 42},
                    int_case{"9223372036854775807", NumError::kNone, kMax},
                    int_case{"-9223372036854775808", NumError::kNone, kMin},
                    int_case{"9223372036854775808", NumError::kRange, kMax},
                    int_case{"-9223372036854775809", NumError::kRange, kMin},
                    int_case{"18446744073709551616", NumError::kRange, kMax},
                    int_case{"-123456789012345678901234567890", NumError::kRange, kMin},
                    int_case{"", NumError::kSyntax, 0}, int_case{"+", NumError::kSyntax, 0},
                    int_case{"-", NumError::kSyntax, 0}, int_case{"0x10", NumError::kSyntax, 0},
                    int_case{"1_0", NumError::kSyntax, 0}, int_case{"a", NumError::kSyntax, 0},
                    int_case{" 1", NumError::kSyntax, 0}, int_case{"1\r", NumError::kSyntax, 0},
                    int_case{"\xef\xbb\xbf"
                             "1",
                             NumError::kSyntax, 0},
                    int_case{"--1", NumError::kSyntax, 0},
                    int_case{"12345678901234567890x", NumError::kSyntax, 0}));

}  // namespace

namespace {

// A separate row type is needed because the expected values go up to 2^64 - 1, which int64_t can't
// hold.
struct uint_case {
  std::string text;
  NumError error;
  uint64_t value;
};

void PrintTo(const uint_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class UnsignedPrefixedGrammar : public testing::TestWithParam<uint_case> {};

// A negative number gives kRange with 0, the nearest bound, while the signed parser accepts the
// same text.
TEST_P(UnsignedPrefixedGrammar, ReadsOrRefuses) {
  const uint_case& c = GetParam();
  uint64_t out = 12345;
  EXPECT_EQ(parse_uint64_prefixed(c.text, &out), c.error);
  EXPECT_EQ(out, c.value);
}

constexpr uint64_t kUMax = std::numeric_limits<uint64_t>::max();

// The overflow test is exact at the top. Before the last digit of 18446744073709551615 the value
// is 1844674407370955161, which equals (2^64 - 1 - 5) / 10 and passes; with a last digit of 6 the
// limit drops to 1844674407370955160 and the text is out of range. A minus sign is harmless on
// zero only, and -x is a syntax error, not a range error.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsignedPrefixedGrammar,
    testing::Values(uint_case{"0", NumError::kNone, 0}, uint_case{"-0", NumError::kNone, 0},
                    uint_case{"+7", NumError::kNone, 7},
                    uint_case{"18446744073709551615", NumError::kNone, kUMax},
                    uint_case{"0xffff_ffff_ffff_ffff", NumError::kNone, kUMax},
                    uint_case{"0x8000000000000000", NumError::kNone, uint64_t{1} << 63},
                    uint_case{"18446744073709551616", NumError::kRange, kUMax},
                    uint_case{"-1", NumError::kRange, 0}, uint_case{"-0x10", NumError::kRange, 0},
                    uint_case{"08", NumError::kSyntax, 0}, uint_case{"", NumError::kSyntax, 0},
                    uint_case{"-x", NumError::kSyntax, 0},
                    uint_case{"99999999999999999999x", NumError::kSyntax, 0}));

}  // namespace
