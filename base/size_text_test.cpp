/*
 * Checks size_text against a table of byte counts and their expected texts, centred on the points
 * where the unit changes.
 */
#include "base/size_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct size_case {
  // A double so that a row can hold 2048 * 1024^6 = 2^71, past any 64-bit integer.
  double bytes;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup and names a failing row by its expected text.
void PrintTo(const size_case& c, std::ostream* os) { *os << c.text; }

class SizeText : public testing::TestWithParam<size_case> {};

TEST_P(SizeText, NamesTheSizeInTheLargestUnitThatLeavesAtLeastOne) {
  EXPECT_EQ(size_text(GetParam().bytes), GetParam().text);
}

// The unit is chosen before rounding: 1024 * 1024 - 1 divides once to 1023.999, below 1024, so it
// stays in KiB and prints as 1024.0.
INSTANTIATE_TEST_SUITE_P(Units, SizeText,
                         testing::Values(size_case{0, "0 bytes"}, size_case{1, "1 byte"},
                                         size_case{2, "2 bytes"}, size_case{1023, "1023 bytes"},
                                         size_case{1024, "1.0 KiB"}, size_case{1536, "1.5 KiB"},
                                         size_case{1024.0 * 1024 - 1, "1024.0 KiB"},
                                         size_case{1024.0 * 1024, "1.0 MiB"},
                                         size_case{8 * std::pow(1024.0, 3), "8.0 GiB"},
                                         size_case{31.2 * std::pow(1024.0, 3), "31.2 GiB"},
                                         size_case{std::pow(1024.0, 4), "1.0 TiB"},
                                         size_case{8e15, "7.1 PiB"},
                                         size_case{std::pow(1024.0, 6), "1.0 EiB"},
                                         // Beyond the largest unit the number grows.
                                         size_case{2048 * std::pow(1024.0, 6), "2048.0 EiB"}));

}  // namespace
