// The link counts and the table made of them. The percentiles are
// nearest-rank: the P-th of N first arrivals is the arrival of rank
// ceil(P x N / 100) (at least 1) in increasing order, found by walking the
// histogram.
#include "connectivity/link_counts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The 97.5 % quantile of the standard normal law.
constexpr double kZ = 1.959963984540054;

std::string number_text(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The move of rank `rank` (1 to the total) in the histogram.
int64_t move_of_rank(const std::map<int64_t, uint64_t>& histogram, uint64_t rank) {
  uint64_t seen = 0;
  for (const auto& [move, points] : histogram) {
    seen += points;
    if (seen >= rank) return move;
  }
  return histogram.empty() ? 0 : histogram.rbegin()->first;
}

uint64_t nearest_rank(uint64_t percent, uint64_t total) {
  // ceil(percent * total / 100) without overflow for any 64-bit total.
  const uint64_t whole = total / 100 * percent;
  const uint64_t part = total % 100 * percent;
  return std::max<uint64_t>(1, whole + (part + 99) / 100);
}

}  // namespace

uint64_t link_counts::pair_key(int64_t source, int64_t destination) {
  return static_cast<uint64_t>(source) << 32 | static_cast<uint64_t>(destination);
}

void link_counts::add_started(int64_t source, uint64_t points) {
  if (points != 0) started_[source] += points;
}

void link_counts::add_arrival(int64_t source, int64_t destination, int64_t move, uint64_t points) {
  if (points != 0) arrivals_[pair_key(source, destination)][move] += points;
}

void link_counts::merge(const link_counts& other) {
  for (const auto& [source, points] : other.started_) started_[source] += points;
  for (const auto& [key, histogram] : other.arrivals_) {
    auto& mine = arrivals_[key];
    for (const auto& [move, points] : histogram) mine[move] += points;
  }
}

std::vector<uint64_t> link_counts::flat() const {
  std::vector<uint64_t> words;
  for (const auto& [source, points] : started_) {
    words.insert(words.end(), {static_cast<uint64_t>(source), ~uint64_t{0}, 0, points});
  }
  for (const auto& [key, histogram] : arrivals_) {
    for (const auto& [move, points] : histogram) {
      words.insert(words.end(),
                   {key >> 32, key & 0xffffffffu, static_cast<uint64_t>(move), points});
    }
  }
  return words;
}

Status link_counts::merge_flat(const uint64_t* words, std::size_t count) {
  if (count % 4 != 0) {
    return Status::error("link counts of " + std::to_string(count) + " words, not whole records");
  }
  for (std::size_t k = 0; k < count; k += 4) {
    const auto source = static_cast<int64_t>(words[k]);
    if (words[k + 1] == ~uint64_t{0}) {
      add_started(source, words[k + 3]);
    } else {
      add_arrival(source, static_cast<int64_t>(words[k + 1]), static_cast<int64_t>(words[k + 2]),
                  words[k + 3]);
    }
  }
  return Status::ok();
}

void wilson_interval(uint64_t reached, uint64_t started, double* low, double* high) {
  const double n = static_cast<double>(started);
  const double p = static_cast<double>(reached) / n;
  const double z2 = kZ * kZ;
  const double denominator = 1 + z2 / n;
  const double centre = (p + z2 / (2 * n)) / denominator;
  const double half = kZ * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / denominator;
  *low = std::clamp(centre - half, 0.0, 1.0);
  *high = std::clamp(centre + half, 0.0, 1.0);
  // The interval holds the share itself, whatever the rounding.
  *low = std::min(*low, p);
  *high = std::max(*high, p);
}

std::vector<link_row> link_counts::rows() const {
  std::vector<uint64_t> keys;
  keys.reserve(arrivals_.size());
  for (const auto& entry : arrivals_) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  std::vector<link_row> rows;
  rows.reserve(keys.size());
  for (const uint64_t key : keys) {
    const auto& histogram = arrivals_.at(key);
    link_row row;
    row.source = static_cast<int64_t>(key >> 32);
    row.destination = static_cast<int64_t>(key & 0xffffffffu);
    const auto started = started_.find(row.source);
    row.started = started == started_.end() ? 0 : started->second;
    __extension__ typedef unsigned __int128 u128;
    u128 sum = 0;  // exact: moves and points are below 2^63 each
    for (const auto& [move, points] : histogram) {
      row.reached += points;
      sum += static_cast<u128>(move) * points;
    }
    // A point that reached a patch started somewhere: started >= reached
    // unless the counts were merged from parts that disagree.
    row.started = std::max(row.started, row.reached);
    row.share = static_cast<double>(row.reached) / static_cast<double>(row.started);
    wilson_interval(row.reached, row.started, &row.share_low, &row.share_high);
    row.arrival_mean =
        static_cast<double>(static_cast<long double>(sum) / static_cast<long double>(row.reached));
    row.arrival_median = move_of_rank(histogram, nearest_rank(50, row.reached));
    row.arrival_p10 = move_of_rank(histogram, nearest_rank(10, row.reached));
    row.arrival_p90 = move_of_rank(histogram, nearest_rank(90, row.reached));
    rows.push_back(row);
  }
  return rows;
}

std::string links_csv(const std::vector<link_row>& rows) {
  std::string text = kLinksHeader;
  text += '\n';
  for (const link_row& row : rows) {
    text += std::to_string(row.source) + ',' + std::to_string(row.destination) + ',' +
            std::to_string(row.started) + ',' + std::to_string(row.reached) + ',' +
            number_text(row.share) + ',' + number_text(row.share_low) + ',' +
            number_text(row.share_high) + ',' + number_text(row.arrival_mean) + ',' +
            std::to_string(row.arrival_median) + ',' + std::to_string(row.arrival_p10) + ',' +
            std::to_string(row.arrival_p90) + '\n';
  }
  return text;
}
