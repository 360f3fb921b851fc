// The link table from its counts: nearest-rank percentiles and means of
// histograms worked out by hand, Wilson's interval against its published
// values, the CSV's header and number forms, and the flat form between
// processes; and the buffered, sorted and merged counts against a plain
// table of the same arrivals.
#include "connectivity/link_counts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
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

// The table of arrivals kept the plain way, its percentiles read from the
// list of every point's move.
struct reference_table {
  std::map<int64_t, uint64_t> started;
  std::map<std::pair<int64_t, int64_t>, std::map<int64_t, uint64_t>> arrivals;

  std::vector<link_row> rows() const {
    std::vector<link_row> rows;
    for (const auto& [pair, histogram] : arrivals) {
      link_row row;
      row.source = pair.first;
      row.destination = pair.second;
      std::vector<int64_t> moves;
      uint64_t sum = 0;
      for (const auto& [move, points] : histogram) {
        moves.insert(moves.end(), points, move);
        sum += static_cast<uint64_t>(move) * points;
      }
      row.reached = moves.size();
      row.started = std::max(started.count(pair.first) ? started.at(pair.first) : 0, row.reached);
      row.share = static_cast<double>(row.reached) / static_cast<double>(row.started);
      wilson_interval(row.reached, row.started, &row.share_low, &row.share_high);
      row.arrival_mean = static_cast<double>(static_cast<long double>(sum) /
                                             static_cast<long double>(row.reached));
      const auto at = [&](uint64_t percent) {
        const uint64_t rank = (percent * row.reached + 99) / 100;
        return moves[std::max<uint64_t>(rank, 1) - 1];
      };
      row.arrival_p10 = at(10);
      row.arrival_median = at(50);
      row.arrival_p90 = at(90);
      rows.push_back(row);
    }
    return rows;
  }
};

// Many workers' arrivals, each into counts whose buffer holds a few
// records (so it is sorted into runs, and runs merged, again and again),
// read midway (which gathers the runs while more arrivals come), then
// merged as the walk merges them (pairwise, taking the storage), by copy,
// and through the flat form in shuffled records: every way gives the plain
// table's CSV.
TEST(LinkCounts, BufferedRunsMergedEveryWayGiveThePlainTable) {
  for (const std::size_t capacity : {std::size_t{1}, std::size_t{2}, std::size_t{5},
                                     std::size_t{64}, link_counts::kBufferRecords}) {
    std::mt19937_64 random(capacity);
    constexpr int kWorkers = 13;
    reference_table reference;
    std::vector<link_counts> workers;
    for (int t = 0; t < kWorkers; ++t) workers.emplace_back(capacity);
    for (int k = 0; k < 6000; ++k) {
      link_counts& worker = workers[random() % kWorkers];
      const auto source = static_cast<int64_t>(random() % 6);
      if (random() % 4 == 0) {
        const uint64_t points = random() % 3;
        worker.add_started(source, points);
        if (points != 0) reference.started[source] += points;
        continue;
      }
      // Ids up to 2^31 - 1, so that the pair's key holds both whole.
      const int64_t destination = random() % 2 == 0
                                      ? static_cast<int64_t>(random() % 9 + 1)
                                      : int64_t{2147483647} - static_cast<int64_t>(random() % 2);
      const auto move = static_cast<int64_t>(random() % 40 + 1);
      const uint64_t points = random() % 5 == 0 ? random() % 4 : 1;
      worker.add_arrival(source, destination, move, points);
      if (points != 0) reference.arrivals[{source, destination}][move] += points;
      if (k % 997 == 0) worker.rows();
    }
    const std::string expected = links_csv(reference.rows());
    ASSERT_GT(reference.rows().size(), 50u);

    link_counts by_copy, by_words;
    std::vector<std::vector<uint64_t>> records;
    for (const link_counts& worker : workers) {
      by_copy.merge(worker);
      const std::vector<uint64_t> flat = worker.flat();
      for (std::size_t i = 0; i < flat.size(); i += 4)
        records.emplace_back(flat.begin() + i, flat.begin() + i + 4);
    }
    std::shuffle(records.begin(), records.end(), random);
    std::vector<uint64_t> words;
    for (const auto& record : records) words.insert(words.end(), record.begin(), record.end());
    // In two parts, so that the second meets the first's run.
    const std::size_t half = words.size() / 8 * 4;
    ASSERT_TRUE(by_words.merge_flat(words.data(), half).is_ok());
    ASSERT_TRUE(by_words.merge_flat(words.data() + half, words.size() - half).is_ok());

    for (int step = 1; step < kWorkers; step *= 2) {
      for (int t = 0; t + step < kWorkers; t += 2 * step)
        workers[t].merge(std::move(workers[t + step]));
    }
    for (int t = 1; t < kWorkers; ++t) EXPECT_TRUE(workers[t].empty()) << t;
    link_counts by_moves;
    by_moves.merge(std::move(workers[0]));

    EXPECT_EQ(links_csv(by_moves.rows()), expected) << capacity;
    EXPECT_EQ(links_csv(by_copy.rows()), expected) << capacity;
    EXPECT_EQ(links_csv(by_words.rows()), expected) << capacity;
    EXPECT_EQ(by_moves.flat(), by_copy.flat()) << capacity;
    // A merge with itself doubles every count.
    by_copy.merge(by_copy);
    link_counts twice;
    twice.merge(by_moves);
    twice.merge(by_words);
    EXPECT_EQ(links_csv(by_copy.rows()), links_csv(twice.rows())) << capacity;
  }
}

}  // namespace
