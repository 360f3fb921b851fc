/*
 * Drives parse_double through tables of texts and read_short_decimal through random texts. Each
 * Accepted row must give kNone and a double with the same bits as the expected one. Each Refused
 * row must give its error code, and a separate test holds the values left by range errors. NaN has
 * its own test, since its bits can't be listed in a table. The random test takes std::from_chars
 * as the reference for both readers, and the last tests pin the short reader's limits and the end
 * of the view.
 */
#include "base/parse_float.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kMinNormal = std::numeric_limits<double>::min();
// This is 2^-1074, the smallest step above zero. Half of it, 2^-1075, is where the tables expect
// rounding to switch from zero to this value.
constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();

// Same bits: tells -0 from +0.
bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The text is a std::string rather than a literal because some rows build theirs at run time, with
// 400 zeros.
struct accepted_case {
  std::string text;
  double value;
};

class Accepted : public testing::TestWithParam<accepted_case> {};

TEST_P(Accepted, ReadsTheNearestDouble) {
  // No row expects 12345, so a parser that reports success without writing its result fails the
  // comparison below.
  double value = 12345;
  // A refused text ends the test here, as the value would then say nothing about rounding.
  ASSERT_EQ(parse_double(GetParam().text, &value), NumError::kNone) << GetParam().text;
  // The bits are compared because == holds -0.0 and 0.0 equal, and the rows with a negative zero
  // would then pass with the wrong sign.
  EXPECT_TRUE(same_double(value, GetParam().value))
      << GetParam().text << " read as " << std::hexfloat << value << ", want " << GetParam().value;
}

// Either side of the point may be empty, but not both. Leading zeros stay decimal, so 00012 is 12.
// A zero mantissa wins over an exponent of any size: 0e999999999999999999 is zero, not a range
// error.
INSTANTIATE_TEST_SUITE_P(Decimal, Accepted,
                         testing::Values(accepted_case{"5", 5}, accepted_case{"5.", 5},
                                         accepted_case{".5", 0.5}, accepted_case{"5.25", 5.25},
                                         accepted_case{"+5", 5}, accepted_case{"-5.25", -5.25},
                                         accepted_case{"00012", 12}, accepted_case{"0", 0},
                                         accepted_case{"-0", -0.0}, accepted_case{"+0.0", 0},
                                         accepted_case{"-.0", -0.0}, accepted_case{"1e3", 1000},
                                         accepted_case{"1E3", 1000}, accepted_case{"1e+3", 1000},
                                         accepted_case{"1e-3", 0.001}, accepted_case{"1.e2", 100},
                                         accepted_case{".5e1", 5}, accepted_case{"1e0003", 1000},
                                         accepted_case{"0.1", 0.1},
                                         accepted_case{"0.123456", 0.123456},
                                         accepted_case{"0e999999999999999999", 0}));

// The rows sit close to the points where rounding changes direction. 1.797693134862315807e308 is
// just below the midpoint between kMax and 2^1024, so it still reads as kMax. Half the smallest
// subnormal is about 2.47032822920623272e-324: the row ending in 328 lies above it and rounds up,
// the one ending in 327 lies below and gives zero. The rows with 400 zeros require digits and
// exponent to be weighed together, as 10^400 times 10^-400 is 1.
INSTANTIATE_TEST_SUITE_P(
    Rounding, Accepted,
    testing::Values(
        // 2^53 + 1 lies halfway: ties go to the even neighbour; a digit far
        // behind the point breaks the tie.
        accepted_case{"9007199254740993", 9007199254740992.0},
        accepted_case{"9007199254740993.00000000000000000000001", 9007199254740994.0},
        accepted_case{"1.7976931348623157e308", kMax},
        accepted_case{"1.797693134862315807e308", kMax},
        accepted_case{"2.2250738585072014e-308", kMinNormal},
        accepted_case{"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
        accepted_case{"1e-320", 0x0.00000000007e8p-1022}, accepted_case{"4.9e-324", kMinSubnormal},
        accepted_case{"2.4703282292062328e-324", kMinSubnormal},
        // Too small for a double: zero of its sign, no error.
        accepted_case{"2.4703282292062327e-324", 0}, accepted_case{"1e-400", 0},
        accepted_case{"-1e-400", -0.0}, accepted_case{"1e-99999999999999999999", 0},
        accepted_case{"1" + std::string(400, '0') + "e-400", 1},
        accepted_case{"0." + std::string(400, '0') + "1e401", 1}));

// With 13 hex digits after the point the mantissa is full, so an 8 in the 14th place is exactly
// half a step. 0x1.00000000000008p0 ties down to the even 1, 0x1.00000000000018p0 ties up to the
// even 2 steps, and the row with a further 1 far behind the 8 is no tie and rounds up. The same
// holds at the bottom: 0x1p-1075 ties to zero, while a mantissa one step larger gives the smallest
// subnormal.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, Accepted,
    testing::Values(
        accepted_case{"0x1p4", 16}, accepted_case{"0X1P4", 16}, accepted_case{"0x1p+4", 16},
        accepted_case{"-0x1p-2", -0.25}, accepted_case{"+0x1.8p1", 3}, accepted_case{"0x.8p1", 1},
        accepted_case{"0x1.p1", 2}, accepted_case{"0xAbCp0", 2748}, accepted_case{"0x0p99999", 0},
        accepted_case{"-0x0p0", -0.0}, accepted_case{"0x1p-1022", kMinNormal},
        accepted_case{"0x1p-1074", kMinSubnormal}, accepted_case{"0x0.8p-1073", kMinSubnormal},
        accepted_case{"0x1.fffffffffffffp1023", kMax},
        // Past 53 bits the mantissa rounds to nearest, ties to even.
        accepted_case{"0x1.00000000000008p0", 1},
        accepted_case{"0x1.00000000000018p0", 0x1.0000000000002p0},
        accepted_case{"0x1.000000000000080001p0", 0x1.0000000000001p0},
        accepted_case{"0x1.fffffffffffff7ffffp1023", kMax},
        accepted_case{"0x1.fffffffffffffp-1023", kMinNormal}, accepted_case{"0x1p-1075", 0},
        accepted_case{"-0x1p-1076", -0.0},
        accepted_case{"0x1.0000000000001p-1075", kMinSubnormal}));

// An underscore may separate digits in the whole part, the fraction and the exponent, or follow
// the 0x prefix. It has no effect on the value: -1_0e-0_1 is -10 times 10^-1, or -1.
INSTANTIATE_TEST_SUITE_P(Underscores, Accepted,
                         testing::Values(accepted_case{"1_000.5", 1000.5},
                                         accepted_case{"1_0.2_5", 10.25},
                                         accepted_case{"1e1_0", 1e10},
                                         accepted_case{"-1_0e-0_1", -1}, accepted_case{"0_1", 1},
                                         accepted_case{"0x_1p4", 16}, accepted_case{"0x1_0p0", 16},
                                         accepted_case{"0x1.8_8p1", 0x1.88p1},
                                         accepted_case{"0x1p1_0", 1024}));

// Two spellings are read, inf and infinity, in any mix of cases and with either sign.
INSTANTIATE_TEST_SUITE_P(Words, Accepted,
                         testing::Values(accepted_case{"inf", kInf}, accepted_case{"Inf", kInf},
                                         accepted_case{"+INF", kInf}, accepted_case{"-inf", -kInf},
                                         accepted_case{"infinity", kInf},
                                         accepted_case{"-Infinity", -kInf},
                                         accepted_case{"+iNfInItY", kInf}));

// NaN is unequal even to itself and has many bit patterns, so std::isnan is the test here instead
// of a row in Accepted.
TEST(ParseDouble, NanInAnyCase) {
  for (std::string text : {"nan", "NaN", "NAN", "nAn"}) {
    double value = 0;
    ASSERT_EQ(parse_double(text, &value), NumError::kNone) << text;
    EXPECT_TRUE(std::isnan(value)) << text;
  }
}

// There is no expected value here: a syntax error must leave 0, and what a range error leaves
// depends on the sign.
struct refused_case {
  std::string text;
  NumError error;
};

class Refused : public testing::TestWithParam<refused_case> {};

TEST_P(Refused, GivesTheReason) {
  // Starting from a value other than 0 shows that the parser itself wrote the 0 expected after a
  // syntax error.
  double value = 12345;
  EXPECT_EQ(parse_double(GetParam().text, &value), GetParam().error) << GetParam().text;
  // Range errors are left out because they give an infinity, which
  // OutOfRangeGivesTheInfinityOfItsSign checks.
  if (GetParam().error == NumError::kSyntax) {
    EXPECT_EQ(value, 0) << GetParam().text;
  }
}

refused_case syntax(std::string text) { return {std::move(text), NumError::kSyntax}; }

// The whole text must be a number: blanks at either end, a trailing letter or a second point
// refuse it. A p exponent needs the 0x prefix, so 1p4 fails. The literal with \xBF is split before
// the 1 because a hex escape takes in as many hex digits as follow it.
INSTANTIATE_TEST_SUITE_P(Syntax, Refused,
                         testing::Values(syntax(""), syntax("+"), syntax("-"), syntax("."),
                                         syntax("-."), syntax("e5"), syntax(".e5"), syntax("1e"),
                                         syntax("1e+"), syntax("1e-"), syntax("1.2.3"),
                                         syntax("1..2"), syntax("--1"), syntax("+-1"), syntax(" 1"),
                                         syntax("1 "), syntax("1\t"), syntax("1\r"), syntax("1x"),
                                         syntax("1,5"), syntax("1e1.5"), syntax("1p4"),
                                         syntax("1f"), syntax("0b101"),
                                         syntax("\xEF\xBB\xBF"
                                                "1"),
                                         syntax("\xEF\xBC\x91")));

// A hex number must have a p exponent, even without a fraction. In 0x1e1 the e is a digit, not an
// exponent mark, so that text lacks its exponent and is refused.
INSTANTIATE_TEST_SUITE_P(HexSyntax, Refused,
                         testing::Values(syntax("0x"), syntax("0x1"), syntax("0x1.8"),
                                         syntax("0x1e1"), syntax("0xp1"), syntax("0x.p1"),
                                         syntax("0x1p"), syntax("0x1p-"), syntax("0x1p1.5"),
                                         syntax("0x1pa"), syntax("0x1e1e1"), syntax("0xg1p0"),
                                         syntax("x1p0"), syntax("00x1p0")));

// These are the neighbours of the accepted underscores: doubled, leading, trailing, or next to a
// point, a sign or an exponent letter. After 0x an underscore still needs a digit behind it, so
// 0x_1p4 is read but 0x_.8p1 and 0x_p0 are not.
INSTANTIATE_TEST_SUITE_P(UnderscoreSyntax, Refused,
                         testing::Values(syntax("1__0"), syntax("_1"), syntax("1_"), syntax("1_.5"),
                                         syntax("1._5"), syntax("-_1"), syntax("1_e5"),
                                         syntax("1e_5"), syntax("1e5_"), syntax("1e+_5"),
                                         syntax("0_x1p0"), syntax("0x1_p0"), syntax("0x__1p0"),
                                         syntax("0x_p0"), syntax("0x_.8p1"), syntax("0x1p_1"),
                                         syntax("_"), syntax("in_f")));

// A sign is allowed before inf but not before nan. Between inf and infinity no partial word
// counts, so infin and infinit are refused.
INSTANTIATE_TEST_SUITE_P(WordSyntax, Refused,
                         testing::Values(syntax("+nan"), syntax("-nan"), syntax("nan(1)"),
                                         syntax("nanx"), syntax("na"), syntax("n"), syntax("i"),
                                         syntax("in"), syntax("infin"), syntax("infinit"),
                                         syntax("infinityy"), syntax("infs"), syntax("+-inf"),
                                         syntax("1inf")));

// The last row is the exact midpoint between kMax and 2^1024. The tie goes to the even neighbour,
// which is 2^1024, and that no longer fits; 0x1.fffffffffffff7ffffp1023 lies just below and is
// accepted as kMax.
INSTANTIATE_TEST_SUITE_P(Range, Refused,
                         testing::Values(refused_case{"1e400", NumError::kRange},
                                         refused_case{"-1e400", NumError::kRange},
                                         refused_case{"1.7976931348623159e308", NumError::kRange},
                                         refused_case{"1e99999999999999999999", NumError::kRange},
                                         refused_case{"1_0e4_00", NumError::kRange},
                                         refused_case{"0x1p99999", NumError::kRange},
                                         refused_case{"0x1p1024", NumError::kRange},
                                         refused_case{"-0x1.fffffffffffff8p1023",
                                                      NumError::kRange}));

TEST(ParseDouble, OutOfRangeGivesTheInfinityOfItsSign) {
  double value = 0;
  ASSERT_EQ(parse_double("1e400", &value), NumError::kRange);
  EXPECT_EQ(value, kInf);
  // The second text is hexadecimal and negative, so both notations and both signs are covered.
  // Plain equality is enough, as the two infinities compare unequal.
  ASSERT_EQ(parse_double("-0x1p99999", &value), NumError::kRange);
  EXPECT_EQ(value, -kInf);
}

TEST(ParseDouble, LongTextWithUnderscores) {
  // The digits outgrow any small buffer kept for them.
  std::string text = "1";
  // Each round adds one digit, which makes 10^300 in 301 digits; the exponent -300 brings it back
  // to exactly 1.
  for (int i = 0; i < 300; ++i) text += "_0";
  text += "e-3_00";
  double value = 0;
  ASSERT_EQ(parse_double(text, &value), NumError::kNone);
  EXPECT_EQ(value, 1);
}

TEST(ReadShortDecimal, AgreesWithFromCharsEverywhere) {
  // The exact-division path must give the correctly rounded double that
  // std::from_chars gives, at every length and around the 2^53 limit.
  std::mt19937_64 random(7);
  // Counts the texts that read_short_decimal answered, for the check after the loop.
  int short_ones = 0;
  for (int i = 0; i < 100000; ++i) {
    // Lengths run from 1 to 21, so they pass the 19 digits at which the short reader gives up.
    int digits = 1 + static_cast<int>(random() % 21);
    // The remainder runs from 0 to digits + 1, so the point is absent, before the first digit,
    // between two digits or after the last one.
    int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: no point
    std::string text;
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      // Many 9s and 0s: values next to round numbers and powers of ten.
      uint64_t kind = random() % 4;
      // A 9 comes up about three times in ten: a quarter from the first kind and a tenth of the
      // remaining half.
      text += kind == 0 ? '9' : kind == 1 ? '0' : static_cast<char>('0' + random() % 10);
    }
    if (point == digits) text += '.';
    double expected = 0;
    auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
    // The generated texts are unsigned, have at least one digit and are far from overflow, so a
    // failure here means that the generator is wrong, not the parser.
    ASSERT_EQ(error, std::errc()) << text;
    ASSERT_EQ(stop, text.data() + text.size()) << text;
    double fast = -1;
    const char* fast_stop = read_short_decimal(text.data(), text.data() + text.size(), &fast);
    // A null result is allowed, as the short reader may decline a text. If it does answer, it must
    // have read the whole text and have the exact bits.
    if (fast_stop != nullptr) {
      ++short_ones;
      ASSERT_EQ(fast_stop, text.data() + text.size()) << text;
      ASSERT_TRUE(same_double(fast, expected)) << text;
    }
    // The full parser has to agree on each text, including those the short reader declined.
    double parsed = -1;
    ASSERT_EQ(parse_double(text, &parsed), NumError::kNone) << text;
    ASSERT_TRUE(same_double(parsed, expected)) << text;
  }
  // Without this count the test would also pass if read_short_decimal declined everything.
  EXPECT_GT(short_ones, 25000);  // the path under test was taken
}

TEST(ReadShortDecimal, Limits) {
  auto read = [](std::string_view text, double* value) {
    return read_short_decimal(text.data(), text.data() + text.size(), value);
  };
  double value = 0;
  // The digits taken as one integer may reach 2^53 but not pass it, since beyond that not every
  // integer is a double.
  EXPECT_NE(read("9007199254740992", &value), nullptr);  // 2^53
  EXPECT_EQ(value, 9007199254740992.0);
  EXPECT_EQ(read("9007199254740993", &value), nullptr);
  // Leading zeros count towards the length: both this text and the 20-digit one have the integer 1
  // as their digits, yet only this one is read.
  EXPECT_NE(read("0.000000000000000001", &value), nullptr);  // 19 digits
  EXPECT_EQ(value, 1e-18);
  EXPECT_EQ(read("0.0000000000000000001", &value), nullptr);  // 20 digits
  EXPECT_EQ(read(".", &value), nullptr);
  EXPECT_EQ(read("", &value), nullptr);
  EXPECT_EQ(read("-1", &value), nullptr);  // the caller takes the sign
  std::string_view spaced = "12.5 7";
  // The result points just past the last character read, here the space after the four characters
  // of 12.5, so a caller can go on from there.
  EXPECT_EQ(read(spaced, &value), spaced.data() + 4);
  EXPECT_EQ(value, 12.5);
  std::string_view exponent = "1.5e3";
  EXPECT_EQ(read(exponent, &value), exponent.data() + 3);  // stops before the e
}

TEST(ParseDouble, ReadsOnlyItsView) {
  // The text is a slice of a longer buffer: nothing past its end counts.
  std::string buffer = "12345";
  double value = 0;
  // A reader that relied on a terminator instead of the view's length would give 12345 here.
  ASSERT_EQ(parse_double(std::string_view(buffer).substr(0, 2), &value), NumError::kNone);
  EXPECT_EQ(value, 12);
  buffer = "0x1p4";
  // The view ends after the p, so the exponent has no digits even though a 4 follows in the
  // buffer.
  EXPECT_EQ(parse_double(std::string_view(buffer).substr(0, 4), &value), NumError::kSyntax);
  buffer = "1_000";
  // The view is 1_, whose underscore has no digit after it; the zeros behind it must not rescue
  // it.
  EXPECT_EQ(parse_double(std::string_view(buffer).substr(0, 2), &value), NumError::kSyntax);
}

}  // namespace
