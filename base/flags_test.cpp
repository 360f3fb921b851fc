// What the option parser does beyond the five options of a run, whose
// syntax cases driver/run_options_test.cpp runs: defaults shown in the
// usage, unsigned and boolean options.
#include "base/flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// No parsing happens here, so the targets get their defaults from registration alone. "scale" is
// registered first yet printed second, which shows the sorting by name.
TEST(Usage, ShowsDefaultsThatAreNotZeroOrEmpty) {
  flag_set set;
  set.program_name = "plot";
  int64_t scale = 0;
  std::string out;
  add_int_flag(&set, &scale, "scale", 20, "pixels per cell.");
  add_string_flag(&set, &out, "out", "plot.png", "output image.");
  EXPECT_EQ(scale, 20);
  EXPECT_EQ(out, "plot.png");
  EXPECT_EQ(usage_text(set),
            "Usage of plot:\n"
            "  -out string\n"
            "    \toutput image. (default \"plot.png\")\n"
            "  -scale int\n"
            "    \tpixels per cell. (default 20)\n");
}

TEST(UnsignedOption, TakesTheWholeRangeAndShowsAsUint) {
  flag_set set;
  set.program_name = "p";
  // Starts away from 0, so that the check after registration proves the default was written.
  uint64_t seed = 5;
  add_uint_flag(&set, &seed, "seed", "the seed.");
  EXPECT_EQ(seed, 0u);
  EXPECT_EQ(parse_flags(set, {"-seed", "0xffffffffffffffff"}).kind, parse_outcome::kOk);
  EXPECT_EQ(seed, UINT64_MAX);
  EXPECT_EQ(parse_flags(set, {"-seed=18446744073709551615"}).kind, parse_outcome::kOk);
  EXPECT_EQ(seed, UINT64_MAX);
  // For an unsigned option a well-formed negative number is a range error, while a fraction is a
  // syntax error.
  EXPECT_EQ(parse_flags(set, {"-seed=-1"}).message,
            R"(invalid value "-1" for flag -seed: value out of range)");
  EXPECT_EQ(parse_flags(set, {"-seed=1.5"}).message,
            R"(invalid value "1.5" for flag -seed: parse error)");
  EXPECT_EQ(usage_text(set), "Usage of p:\n  -seed uint\n    \tthe seed.\n");
}

// A boolean stands alone or takes its value after '=', never the next
// argument; the later one wins.
TEST(BooleanOption, StandsAloneOrTakesAnEqualsValue) {
  flag_set set;
  set.program_name = "p";
  // Starts true, so that the check below proves registration cleared it.
  bool exact = true;
  std::string out;
  add_bool_flag(&set, &exact, "exact", "the exact answer.");
  add_string_flag(&set, &out, "out", "", "output.");
  EXPECT_FALSE(exact);
  struct bool_case {
    std::vector<std::string> args;
    bool value;
    std::vector<std::string> remaining;
  };
  // In the third case "false" is not taken as the value: it has no dash, so it ends the options
  // and stays in remaining.
  const bool_case cases[] = {
      {{"-exact"}, true, {}},
      {{"--exact", "-out", "v"}, true, {}},
      {{"-exact", "false"}, true, {"false"}},
      {{"-exact=false"}, false, {}},
      {{"-exact=0"}, false, {}},
      {{"-exact=F"}, false, {}},
      {{"-exact=FALSE", "-exact"}, true, {}},
      {{"-exact", "-exact=f"}, false, {}},
      {{"-exact=True"}, true, {}},
      {{"-exact=t"}, true, {}},
      {{"-exact=1"}, true, {}},
  };
  for (const bool_case& c : cases) {
    // Set to the opposite of the expected value, so a case passes only if parsing wrote the
    // target, and no case inherits the result of the one before.
    exact = !c.value;
    const parse_outcome outcome = parse_flags(set, c.args);
    EXPECT_EQ(outcome.kind, parse_outcome::kOk) << c.args[0];
    EXPECT_EQ(exact, c.value) << c.args[0];
    EXPECT_EQ(outcome.remaining, c.remaining) << c.args[0];
    // Holds for the false cases too: was_given tells that the option was present, not what it was
    // set to.
    EXPECT_TRUE(was_given(outcome, "exact"));
  }
  // The accepted spellings are matched exactly, so mixed case such as "tRUE" is refused, and so is
  // an empty value after '='.
  for (const char* bad : {"-exact=", "-exact=yes", "-exact=2", "-exact=tRUE"}) {
    // "-exact=" is 7 characters long, so the rest is the value; for the first entry that is the
    // empty string.
    const std::string value = std::string(bad).substr(7);
    EXPECT_EQ(parse_flags(set, {bad}).message,
              "invalid boolean value \"" + value + "\" for -exact: parse error");
  }
  // "out" shows no default because its default is empty, and "exact" shows no type word.
  EXPECT_EQ(usage_text(set),
            "Usage of p:\n  -exact\n    \tthe exact answer.\n  -out string\n    \toutput.\n");
}

}  // namespace
