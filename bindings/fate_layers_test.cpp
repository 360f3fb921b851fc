#include "bindings/fate_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Every id a double holds exactly, and the first bad cell named by line and
// field of the framed grid, as the patch file's reader names it.
TEST(FateLayers, IdsOfAnyTypeAreWholeNumbersInRange) {
  const double good[] = {0, 1, 2147483647, 42, 0, 7};
  std::vector<int32_t> ids;
  ASSERT_TRUE(patch_ids_of(good, {2, 3}, "patches", &ids).is_ok());
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2147483647, 42, 0, 7}));
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.5, "\"2.5\""},
      {-1, "\"-1\""},
      {2147483648.0, "\"2147483648\""},
      {std::nan(""), "\"nan\""},
      {std::numeric_limits<double>::infinity(), "\"inf\""},
      {-0.5, "\"-0.5\""},
  };
  for (const auto& bad : cases) {
    const double values[] = {0, 0, 0, 0, bad.value, 0};
    const Status status = patch_ids_of(values, {2, 3}, "p", &ids);
    EXPECT_EQ(status.message(), std::string("p line 2 field 2: ") + bad.text +
                                    " is not a patch id: ids are 0 (no patch) or whole numbers "
                                    "from 1 to 2147483647");
  }
  EXPECT_EQ(layer_shape_fault("mortality", {3, 4}, {5, 6}),
            "mortality has 3 rows and 4 columns, but the landscape has 5 and 6");
  EXPECT_EQ(layer_shape_fault("mortality", {5, 6}, {5, 6}), "");
}

}  // namespace
