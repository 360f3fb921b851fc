/*
 * Feeds a table of texts to parse_uint_option and checks both the returned refusal and the output
 * variable, which must change only when the text is accepted.
 */
#include "base/option_value.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseUintOption, TakesTheOptionGrammarAndRefusesInTheParsersWords) {
  struct value_case {
    const char* value;
    uint64_t expected;  // when accepted
    const char* refusal;
  };
  // A leading 0 selects octal, so "010" is 8.
  const value_case cases[] = {
      {"18446744073709551615", UINT64_MAX, ""},
      {"0xFFFF_FFFF_FFFF_FFFF", UINT64_MAX, ""},
      {"010", 8, ""},
      {"12x", 0, "invalid value \"12x\" for flag -seed: parse error"},
      {"", 0, "invalid value \"\" for flag -seed: parse error"},
      {"18446744073709551616", 0,
       "invalid value \"18446744073709551616\" for flag -seed: value out of range"},
      {"-1", 0, "invalid value \"-1\" for flag -seed: value out of range"},
      {"1\t", 0, "invalid value \"1\\t\" for flag -seed: parse error"},
  };
  for (const value_case& c : cases) {
    // 7 is no row's expected value, so finding it afterwards shows that a refusal wrote nothing.
    uint64_t out = 7;
    EXPECT_EQ(parse_uint_option("seed", c.value, &out), c.refusal) << c.value;
    EXPECT_EQ(out, c.refusal[0] == '\0' ? c.expected : 7) << c.value;
  }
}

}  // namespace
