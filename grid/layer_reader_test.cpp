// The patch and mortality readers: what they read, and each fault named by
// file, line and field, the first in file order.
#include "grid/layer_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

constexpr grid_shape kShape{4, 5};

TEST(LayerReader, ReadsIdsAndChancesRowByRow) {
  std::vector<int32_t> ids;
  // The text mixes line ends on purpose: LF, then CR LF after the second line, and none after the
  // last. Leading zeros are allowed, so 007 reads as 7, and 2147483647 is the largest id, which
  // still fits an int32_t.
  ASSERT_TRUE(parse_patch_layer("0 0 0 0 0\n0 1 007 2147483647 0\r\n0 0 3 0 0\n0 0 0 0 0", "p.txt",
                                kShape, &ids)
                  .is_ok());
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 1, 7, 2147483647, 0,
                                       0, 0, 3, 0, 0, 0, 0, 0, 0,          0}));
  std::vector<double> chances;
  // The chances take exponents, a bare leading point and hexadecimal: 0x1p-2 is 1 times 2 to the
  // power -2, or 0.25.
  ASSERT_TRUE(parse_mortality_layer("0.5 0 0 0 1\n0 1e-3 .25 0x1p-2 0\n0 0 0 0 0\n1 0 0 0 0\n",
                                    "m.txt", kShape, &chances)
                  .is_ok());
  EXPECT_EQ(chances[0], 0.5);  // the frame may hold chances: no point stands there
  EXPECT_EQ(chances[6], 1e-3);
  EXPECT_EQ(chances[7], 0.25);
  EXPECT_EQ(chances[8], 0.25);
  EXPECT_EQ(chances[15], 1);
}

TEST(LayerReader, RefusesEachFaultByFileLineAndField) {
  // An all-zero line serves as the border and also as a faultless inner line.
  const std::string frame = "0 0 0 0 0\n";
  const std::string good = "0 1 1 2 0\n";
  struct fault_case {
    bool patches;
    std::string text;
    // Matched as a part of the message, so a case may give only its beginning.
    std::string words;
  };
  // The texts keep four lines of five fields unless the shape is the fault, so that one fault
  // alone decides the message. In "0  1 0 0" the double space makes an empty field 2, which brings
  // the count to five, so the empty field is refused and not the line's length. 2147483648 and
  // 1.0000001 lie just past their upper limits.
  const fault_case cases[] = {
      {true, frame + "0 1 1.5 2 0\n" + frame + frame,
       "L line 2 field 3: \"1.5\" is not a patch id: ids are 0 (no patch) or whole numbers from 1 "
       "to 2147483647"},
      {true, frame + "0 -1 0 0 0\n" + frame + frame, "L line 2 field 2: \"-1\" is not a patch id"},
      {true, frame + "0 +1 0 0 0\n" + frame + frame, "L line 2 field 2: \"+1\" is not a patch id"},
      {true, frame + "0 2147483648 0 0 0\n" + frame + frame,
       "L line 2 field 2: \"2147483648\" is not a patch id"},
      {true, frame + "0 1e2 0 0 0\n" + frame + frame, "L line 2 field 2: \"1e2\""},
      {true, frame + "0  1 0 0\n" + frame + frame, "L line 2 field 2: \"\" is not a patch id"},
      {true, "0 0 0 4 0\n" + good + frame + frame,
       "L line 1 field 4: \"4\" is on the border: the patches need a frame of 0"},
      {true, frame + "0 1 1 2 9\n" + frame + frame, "L line 2 field 5: \"9\" is on the border"},
      {true, frame + "0 1 1 2\n" + frame + frame,
       "L line 2: 4 fields, but the landscape's lines have 5 fields"},
      {true, frame + good + frame, "L: 3 lines, but the landscape has 4 lines"},
      {true, frame + good + frame + frame + frame, "L line 5: the landscape has 4 lines"},
      {false, frame + "0 0.5 abc 0 0\n" + frame + frame,
       "L line 2 field 3: parsing \"abc\": invalid syntax"},
      {false, frame + "0 0.5 1.0000001 0 0\n" + frame + frame,
       "L line 2 field 3: \"1.0000001\" is not a chance: chances lie in [0, 1]"},
      {false, frame + "0 -0.1 0 0 0\n" + frame + frame,
       "L line 2 field 2: \"-0.1\" is not a chance"},
      {false, frame + "0 nan 0 0 0\n" + frame + frame, "L line 2 field 2: \"nan\" is not a chance"},
      {false, frame + "0 1e999 0 0 0\n" + frame + frame,
       "L line 2 field 2: \"1e999\" is not a chance"},
      {false, frame + frame + "0 0 0 0 0 0\n" + frame,
       "L line 3: 6 fields, but the landscape's lines have 5 fields"},
  };
  for (const fault_case& c : cases) {
    Status status = Status::ok();
    if (c.patches) {
      std::vector<int32_t> ids;
      status = parse_patch_layer(c.text, "L", kShape, &ids);
    } else {
      std::vector<double> chances;
      status = parse_mortality_layer(c.text, "L", kShape, &chances);
    }
    EXPECT_THAT(status.message(), HasSubstr(c.words)) << c.text;
  }
}

TEST(LayerReader, AFileThatCannotBeOpenedIsNamed) {
  std::vector<int32_t> ids;
  // The expected reason is the system's own text for a missing file, so nothing may exist at this
  // path.
  EXPECT_THAT(read_patch_layer("/nonexistent/p.txt", kShape, &ids).message(),
              HasSubstr("open /nonexistent/p.txt: No such file or directory"));
}

}  // namespace
