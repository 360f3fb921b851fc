/*
 * Checks the reading of connectivity tables and the finding of patch centres, with all inputs
 * built in memory and no file opened. Tables go through parse_links_table in both directions: text
 * made by links_csv must come back as the same rows, and damaged text must give the exact fault
 * message. The centres are compared with means worked out by hand on a small framed grid.
 */
#include "gis/links_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>

namespace {

using ::testing::HasSubstr;

// The table as random_move_density writes it reads back to the same rows,
// every double to the same bits.
TEST(LinksTable, ReadsBackWhatTheWalkWrites) {
  // The counts cover the ends of the id range: source 0 for starts outside every patch, and
  // 2147483647, the largest id a table may hold.
  link_counts counts;
  counts.add_started(0, 7);
  counts.add_started(3, 1000);
  counts.add_started(12, 3);
  counts.add_arrival(0, 3, 4, 2);
  counts.add_arrival(3, 12, 1);
  counts.add_arrival(3, 12, 17, 5);
  counts.add_arrival(3, 2147483647, 250, 998);
  counts.add_arrival(12, 3, 9);
  const std::vector<link_row> written = counts.rows();
  std::vector<link_row> read;
  ASSERT_TRUE(parse_links_table(links_csv(written), "c.csv", &read).is_ok());
  // An assertion, not an expectation, because the loop indexes both vectors by the same k.
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t k = 0; k < read.size(); ++k) {
    const link_row& a = read[k];
    const link_row& b = written[k];
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.destination, b.destination);
    EXPECT_EQ(a.started, b.started);
    EXPECT_EQ(a.reached, b.reached);
    for (const auto& [x, y] : {std::pair{a.share, b.share},
                               {a.share_low, b.share_low},
                               {a.share_high, b.share_high},
                               {a.arrival_mean, b.arrival_mean}}) {
      // Bits are compared because == would accept 0.0 for -0.0; the text must bring back the exact
      // double. The streamed k names the row that differs.
      EXPECT_EQ(std::bit_cast<uint64_t>(x), std::bit_cast<uint64_t>(y)) << k;
    }
    EXPECT_EQ(a.arrival_median, b.arrival_median);
    EXPECT_EQ(a.arrival_p10, b.arrival_p10);
    EXPECT_EQ(a.arrival_p90, b.arrival_p90);
  }
  // Windows line ends, and a table of no row.
  std::string crlf = std::string(kLinksHeader) + "\r\n3,12,1000,6,0.006,0,0.1,14.3,17,1,17\r\n";
  // The last field is the one the carriage return touches: left on, "17\r" would not be a whole
  // number. `read` still holds the earlier rows, so a size of 1 also shows that the parser clears
  // its output.
  ASSERT_TRUE(parse_links_table(crlf, "c.csv", &read).is_ok());
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].arrival_p90, 17);
  ASSERT_TRUE(parse_links_table(std::string(kLinksHeader) + "\n", "c.csv", &read).is_ok());
  EXPECT_TRUE(read.empty());
}

// Each bad row departs from a valid one in one respect, so the message shows which rule caught it.
// 2147483648 fits an int64_t and passes the number parser; only the range check on ids refuses it.
TEST(LinksTable, RefusesWhatNoRunWrites) {
  const std::string header = std::string(kLinksHeader) + "\n";
  const struct {
    std::string text;
    std::string fault;
  } cases[] = {
      {"", "c.csv: empty, not a connectivity table"},
      {"a,b\n1,2\n", "c.csv line 1: not the header of a connectivity table: \"a,b\""},
      {header + "1,2,3,1,0.3,0.1,0.5,2,2,2\n", "c.csv line 2: 10 fields, but the table has 11"},
      {header + "1,2,3,1,0.3,0.1,0.5,2,2,2,2,2\n", "c.csv line 2: 12 fields, but the table has 11"},
      {header + "1,x,3,1,0.3,0.1,0.5,2,2,2,2\n",
       "c.csv line 2 field 2: \"x\" is not a whole number"},
      {header + "1,2,-3,1,0.3,0.1,0.5,2,2,2,2\n",
       "c.csv line 2 field 3: \"-3\" is not a whole number"},
      {header + "1,2,3,1,0.3,0.1,0.5,2.5,2.5,2,2\n",
       "c.csv line 2 field 9: \"2.5\" is not a whole number"},
      {header + "1,2,3,1,zero,0.1,0.5,2,2,2,2\n", "c.csv line 2 field 5: \"zero\" is not a number"},
      {header + "1,2,3,1,nan,0.1,0.5,2,2,2,2\n", "c.csv line 2 field 5: \"nan\" is not a number"},
      {header + "2,2,3,1,0.3,0.1,0.5,2,2,2,2\n", "c.csv line 2: 2 to 2 is no link between patches"},
      {header + "1,0,3,1,0.3,0.1,0.5,2,2,2,2\n", "c.csv line 2: 1 to 0 is no link between patches"},
      {header + "1,2147483648,3,1,0.3,0.1,0.5,2,2,2,2\n",
       "c.csv line 2: 1 to 2147483648 is no link between patches"},
  };
  for (const auto& bad : cases) {
    std::vector<link_row> rows;
    const Status status = parse_links_table(bad.text, "c.csv", &rows);
    EXPECT_FALSE(status.is_ok()) << bad.text;
    // The whole message is compared, so the line and field numbers, both counted from 1, are
    // tested along with the wording.
    EXPECT_EQ(status.message(), bad.fault) << bad.text;
  }
}

// Centres in cells of the frame's interior, the frame's cells left out.
TEST(LinksTable, CentresAreTheMeansOfThePatchesCells) {
  // 3 x 4 inside the frame: patch 1 in the top left 2 x 2, patch 9 on the
  // right column's three cells and the cell beside its foot.
  const std::vector<int32_t> patches = {0, 0, 0, 0, 0, 0,  //
                                        0, 1, 1, 0, 9, 0,  //
                                        0, 1, 1, 0, 9, 0,  //
                                        0, 0, 0, 9, 9, 0,  //
                                        0, 0, 0, 0, 0, 0};
  // The shape is the framed one, 5 by 6 for an interior of 3 by 4. Exactly two entries are
  // expected, as cells of 0 form no patch.
  const auto centres = patch_centres(patches, {5, 6});
  ASSERT_EQ(centres.size(), 2u);
  EXPECT_EQ(centres.at(1).cells, 4);
  EXPECT_DOUBLE_EQ(centres.at(1).row, 1.0);
  EXPECT_DOUBLE_EQ(centres.at(1).column, 1.0);
  EXPECT_EQ(centres.at(9).cells, 4);
  // Patch 9 is lopsided, so swapped rows and columns would show: its centre is at row 7 / 4 = 1.75
  // and column 13 / 4 = 3.25.
  EXPECT_DOUBLE_EQ(centres.at(9).row, (0.5 + 1.5 + 2.5 + 2.5) / 4);
  EXPECT_DOUBLE_EQ(centres.at(9).column, (3.5 * 3 + 2.5) / 4);
}

}  // namespace
