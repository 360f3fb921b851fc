// The link table from its counts: nearest-rank percentiles and means of
// histograms worked out by hand, Wilson's interval against its published
// values, the CSV's header and number forms, and the flat form between
// processes.
#include "connectivity/link_counts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

TEST(LinkCounts, PercentilesAreNearestRankAndTheMeanExact) {
  struct histogram_case {
    std::vector<std::pair<int64_t, uint64_t>> arrivals;  // move, points
    double mean;
    int64_t p10, median, p90;
  };
  const histogram_case cases[] = {
      {{{7, 1}}, 7, 7, 7, 7},
      // 1..10 once each: ranks 1, 5 and 9.
      {{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}},
       5.5,
       1,
       5,
       9},
      // 11 points: ranks ceil(1.1) = 2, ceil(5.5) = 6, ceil(9.9) = 10.
      {{{3, 1}, {4, 5}, {20, 4}, {30, 1}}, (3 + 20 + 80 + 30) / 11.0, 4, 4, 20},
      {{{2, 3}, {5, 1}}, 11 / 4.0, 2, 2, 5},
  };
  for (const histogram_case& c : cases) {
    link_counts counts;
    counts.add_started(4, 100);
    for (const auto& [move, points] : c.arrivals) counts.add_arrival(4, 9, move, points);
    const std::vector<link_row> rows = counts.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].source, 4);
    EXPECT_EQ(rows[0].destination, 9);
    EXPECT_EQ(rows[0].started, 100u);
    EXPECT_DOUBLE_EQ(rows[0].arrival_mean, c.mean);
    EXPECT_EQ(rows[0].arrival_p10, c.p10);
    EXPECT_EQ(rows[0].arrival_median, c.median);
    EXPECT_EQ(rows[0].arrival_p90, c.p90);
  }
}

TEST(LinkCounts, WilsonIntervalHasItsKnownValues) {
  struct wilson_case {
    uint64_t reached, started;
    double low, high;
  };
  // Newcombe (1998), table I, method 3.
  const wilson_case cases[] = {{81, 263, 0.2553, 0.3662},
                               {15, 148, 0.0624, 0.1605},
                               {0, 20, 0, 0.1611},
                               {1, 29, 0.0061, 0.1718}};
  for (const wilson_case& c : cases) {
    double low = 0, high = 0;
    wilson_interval(c.reached, c.started, &low, &high);
    EXPECT_NEAR(low, c.low, 5e-5) << c.reached << "/" << c.started;
    EXPECT_NEAR(high, c.high, 5e-5) << c.reached << "/" << c.started;
  }
  double low = 0, high = 0;
  wilson_interval(5, 5, &low, &high);
  EXPECT_EQ(high, 1);
}

TEST(LinkCounts, TheCsvOrdersRowsAndWritesIntegersAsIntegers) {
  link_counts counts;
  counts.add_started(0, 4);
  counts.add_started(2, 2);
  counts.add_arrival(2, 10, 3);
  counts.add_arrival(2, 10, 4);
  counts.add_arrival(0, 7, 1);
  counts.add_arrival(2, 1, 6);
  const std::string csv = links_csv(counts.rows());
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "source,destination,started,reached,share,share_low,share_high,arrival_mean,"
            "arrival_median,arrival_p10,arrival_p90");
  double low = 0, high = 0;
  wilson_interval(1, 4, &low, &high);
  std::vector<std::string> lines;
  for (std::size_t at = csv.find('\n') + 1; at < csv.size();) {
    const std::size_t end = csv.find('\n', at);
    lines.push_back(csv.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[0], ::testing::StartsWith("0,7,4,1,0.25,"));
  EXPECT_THAT(lines[0], ::testing::EndsWith(",1,1,1,1"));
  EXPECT_THAT(lines[1], ::testing::StartsWith("2,1,2,1,0.5,"));
  EXPECT_THAT(lines[2], ::testing::StartsWith("2,10,2,2,1,"));
  EXPECT_THAT(lines[2], ::testing::EndsWith(",1,3.5,3,3,4"));
  // The interval's ends as the shortest decimals that read back.
  const std::string low_text = lines[0].substr(std::string("0,7,4,1,0.25,").size());
  EXPECT_EQ(std::stod(low_text.substr(0, low_text.find(','))), low);
}

TEST(LinkCounts, MergingInAnyOrderAndByWordsGivesOneTable) {
  link_counts a, b;
  a.add_started(1, 10);
  a.add_arrival(1, 2, 5, 3);
  b.add_started(1, 6);
  b.add_started(3, 1);
  b.add_arrival(1, 2, 5, 1);
  b.add_arrival(1, 2, 9, 2);
  b.add_arrival(3, 1, 1);
  link_counts ab, ba, words;
  ab.merge(a);
  ab.merge(b);
  ba.merge(b);
  ba.merge(a);
  for (const link_counts* part : {&b, &a}) {
    const std::vector<uint64_t> flat = part->flat();
    ASSERT_TRUE(words.merge_flat(flat.data(), flat.size()).is_ok());
  }
  const std::string table = links_csv(ab.rows());
  EXPECT_EQ(links_csv(ba.rows()), table);
  EXPECT_EQ(links_csv(words.rows()), table);
  EXPECT_THAT(table, HasSubstr("\n1,2,16,6,0.375,"));
  const uint64_t three[] = {1, 2, 3};
  EXPECT_FALSE(words.merge_flat(three, 3).is_ok());
}

}  // namespace
