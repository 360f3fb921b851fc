// What the option parser does beyond the five options of a run, whose
// syntax cases driver/run_options_test.cpp runs: defaults shown in the
// usage, and unsigned options.
#include "base/flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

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
  uint64_t seed = 5;
  add_uint_flag(&set, &seed, "seed", "the seed.");
  EXPECT_EQ(seed, 0u);
  EXPECT_EQ(parse_flags(set, {"-seed", "0xffffffffffffffff"}).kind, parse_outcome::kOk);
  EXPECT_EQ(seed, UINT64_MAX);
  EXPECT_EQ(parse_flags(set, {"-seed=18446744073709551615"}).kind, parse_outcome::kOk);
  EXPECT_EQ(seed, UINT64_MAX);
  EXPECT_EQ(parse_flags(set, {"-seed=-1"}).message,
            R"(invalid value "-1" for flag -seed: value out of range)");
  EXPECT_EQ(parse_flags(set, {"-seed=1.5"}).message,
            R"(invalid value "1.5" for flag -seed: parse error)");
  EXPECT_EQ(usage_text(set), "Usage of p:\n  -seed uint\n    \tthe seed.\n");
}

}  // namespace
