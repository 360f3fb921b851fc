// The link counts and the table made of them. The percentiles are
// nearest-rank: the P-th of N first arrivals is the arrival of rank
// ceil(P x N / 100) (at least 1) in increasing order, found by walking the
// histogram: a pair's records in the run, in the order of their moves.
#include "connectivity/link_counts.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// The 97.5 % quantile of the standard normal law.
constexpr double kZ = 1.959963984540054;

// to_chars with no precision writes the shortest decimal that reads back to the same double, 24
// characters at most, so 32 hold it. It adds no terminating zero, hence the string is built up to
// result.ptr.
std::string number_text(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The move of rank `rank` (1 to the total) in a histogram of records
// sorted by move.
template <class Record>
int64_t move_of_rank(const Record* first, const Record* last, uint64_t rank) {
  uint64_t seen = 0;
  for (const Record* r = first; r != last; ++r) {
    // For the records (3, 1 point), (4, 5), (20, 4), (30, 1), seen runs 1, 6, 10, 11, so rank 6
    // stops at move 4 and rank 10 at move 20.
    seen += r->points;
    if (seen >= rank) return r->move;
  }
  // Reached when the rank exceeds the total, which gives the last move, or when there are no
  // records, which gives 0.
  return first == last ? 0 : (last - 1)->move;
}

// Splitting total into hundreds and a remainder keeps the products small: for a percent up to 100,
// whole is at most total and part at most 9900. For 10 % of 250, whole is 20 and part 500, giving
// rank 25; for 50 % of 11 they are 0 and 550, giving rank 6.
uint64_t nearest_rank(uint64_t percent, uint64_t total) {
  // ceil(percent * total / 100) without overflow for any 64-bit total.
  const uint64_t whole = total / 100 * percent;
  const uint64_t part = total % 100 * percent;
  return std::max<uint64_t>(1, whole + (part + 99) / 100);
}

}  // namespace

// Source in the high 32 bits and destination in the low ones, so that comparing keys orders pairs
// by source, then destination. Both must fit in 32 bits without a sign: a larger or negative
// destination would spill into the source's half.
uint64_t link_counts::pair_key(int64_t source, int64_t destination) {
  return static_cast<uint64_t>(source) << 32 | static_cast<uint64_t>(destination);
}

link_counts::link_counts(std::size_t buffer_records)
    : capacity_(std::max<std::size_t>(buffer_records, 1)) {}

void link_counts::add_started(int64_t source, uint64_t points) {
  // Zero points are skipped because operator[] would create an entry, and empty() would then be
  // false.
  if (points != 0) started_[source] += points;
}

void link_counts::add_arrival(int64_t source, int64_t destination, int64_t move, uint64_t points) {
  if (points == 0) return;
  // The buffer is reserved at the first arrival, so counts that receive none hold no buffer
  // memory.
  if (buffer_.capacity() == 0) buffer_.reserve(capacity_);
  buffer_.push_back({pair_key(source, destination), move, points});
  if (buffer_.size() >= capacity_) flush();
}

// Both inputs must be sorted by key, then move, with each (key, move) once; the result keeps that
// rule, since a record present in both comes out once with its points added.
link_counts::run link_counts::merged(const run& a, const run& b) {
  run out;
  out.reserve(a.size() + b.size());
  auto i = a.begin(), j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (i->key != j->key ? i->key < j->key : i->move < j->move) {
      out.push_back(*i++);
    } else if (i->key == j->key && i->move == j->move) {
      out.push_back({i->key, i->move, i->points + j->points});
      ++i, ++j;
    } else {
      out.push_back(*j++);
    }
  }
  out.insert(out.end(), i, a.end());
  out.insert(out.end(), j, b.end());
  return out;
}

void link_counts::flush() const {
  if (buffer_.empty()) return;
  std::sort(buffer_.begin(), buffer_.end(), [](const arrival& x, const arrival& y) {
    return x.key != y.key ? x.key < y.key : x.move < y.move;
  });
  run r;
  r.reserve(buffer_.size());
  for (const arrival& a : buffer_) {
    // After the sort equal (key, move) records are neighbours, so comparing with the last one kept
    // is enough to sum them.
    if (!r.empty() && r.back().key == a.key && r.back().move == a.move) {
      r.back().points += a.points;
    } else {
      r.push_back(a);
    }
  }
  buffer_.clear();
  push_run(std::move(r));
}

void link_counts::push_run(run r) const {
  runs_.push_back(std::move(r));
  // Restores the rule that each run is at least twice as long as the next, which keeps the number
  // of runs logarithmic. With runs of 8 and 3 records, pushing 2 joins 3 and 2 (3 < 4) into 5 if
  // no record is shared, then 8 and 5 (8 < 10) into 13.
  while (runs_.size() >= 2 && runs_[runs_.size() - 2].size() < 2 * runs_.back().size()) {
    run joined = merged(runs_[runs_.size() - 2], runs_.back());
    runs_.pop_back();
    runs_.back() = std::move(joined);
  }
}

// Joins from the short end, so the longest run is copied once, in the last merge.
void link_counts::gather() const {
  flush();
  while (runs_.size() >= 2) {
    run joined = merged(runs_[runs_.size() - 2], runs_.back());
    runs_.pop_back();
    runs_.back() = std::move(joined);
  }
}

void link_counts::merge(const link_counts& other) {
  // Also right when other is this object: its sources are present already, so nothing is inserted
  // during the loop and each count is added to itself.
  for (const auto& [source, points] : other.started_) started_[source] += points;
  if (&other == this) {
    // Every count doubled.
    gather();
    if (!runs_.empty()) {
      // Doubling in place leaves the keys, the moves and so the order as they were.
      for (arrival& a : runs_[0]) a.points *= 2;
    }
    return;
  }
  other.gather();
  if (other.runs_.empty()) return;
  gather();
  if (runs_.empty()) {
    runs_.push_back(other.runs_[0]);
  } else {
    runs_[0] = merged(runs_[0], other.runs_[0]);
  }
}

void link_counts::merge(link_counts&& other) {
  if (&other == this) {
    // The copying overload handles a merge with itself; the steps below end by clearing other,
    // which would here clear these counts too.
    merge(static_cast<const link_counts&>(other));
    return;
  }
  if (started_.empty()) {
    started_.swap(other.started_);
  } else {
    for (const auto& [source, points] : other.started_) started_[source] += points;
  }
  other.started_.clear();
  other.gather();
  // Buffered arrivals must be in a run before the test below, or runs_ could look empty while
  // arrivals wait in the buffer.
  gather();
  if (runs_.empty()) {
    runs_.swap(other.runs_);
  } else if (!other.runs_.empty()) {
    runs_[0] = merged(runs_[0], other.runs_[0]);
  }
  other.runs_.clear();
  other.runs_.shrink_to_fit();
  // gather has emptied this buffer but its reserved storage remains, so a new run replaces it. If
  // other is used again, add_arrival reserves afresh.
  other.buffer_ = run();
}

std::vector<uint64_t> link_counts::flat() const {
  gather();
  std::vector<uint64_t> words;
  words.reserve(4 * (started_.size() + (runs_.empty() ? 0 : runs_[0].size())));
  for (const auto& [source, points] : started_) {
    // All ones is -1 as a signed word. An arrival's destination is masked to 32 bits below, so it
    // cannot be mistaken for this marker.
    words.insert(words.end(), {static_cast<uint64_t>(source), ~uint64_t{0}, 0, points});
  }
  if (!runs_.empty()) {
    for (const arrival& a : runs_[0]) {
      words.insert(words.end(),
                   {a.key >> 32, a.key & 0xffffffffu, static_cast<uint64_t>(a.move), a.points});
    }
  }
  return words;
}

Status link_counts::merge_flat(const uint64_t* words, std::size_t count) {
  if (count % 4 != 0) {
    return Status::error("link counts of " + std::to_string(count) + " words, not whole records");
  }
  // The arrivals as one run of their own, summed as they come: a flat form
  // is sorted already (one sorted stretch a process), and sorted again here
  // when it is not.
  const auto before = [](const arrival& x, const arrival& y) {
    return x.key != y.key ? x.key < y.key : x.move < y.move;
  };
  run r;
  bool sorted = true;
  for (std::size_t k = 0; k < count; k += 4) {
    const auto source = static_cast<int64_t>(words[k]);
    if (words[k + 1] == ~uint64_t{0}) {
      add_started(source, words[k + 3]);
      continue;
    }
    // Dropped as in add_arrival: a pair with zero points alone would make a row with reached 0,
    // and rows divides by reached.
    if (words[k + 3] == 0) continue;
    const arrival a{pair_key(source, static_cast<int64_t>(words[k + 1])),
                    static_cast<int64_t>(words[k + 2]), words[k + 3]};
    if (!r.empty() && r.back().key == a.key && r.back().move == a.move) {
      r.back().points += a.points;
      continue;
    }
    if (!r.empty() && before(a, r.back())) sorted = false;
    r.push_back(a);
  }
  if (r.empty()) return Status::ok();
  if (!sorted) {
    std::sort(r.begin(), r.end(), before);
    std::size_t kept = 0;
    // Compacts in place: kept is the index of the last distinct record. For records A, A, B the
    // second A is added to index 0, B moves to index 1, and the run is cut to 2.
    for (std::size_t i = 1; i < r.size(); ++i) {
      if (r[i].key == r[kept].key && r[i].move == r[kept].move) {
        r[kept].points += r[i].points;
      } else {
        r[++kept] = r[i];
      }
    }
    r.resize(kept + 1);
  }
  r.shrink_to_fit();
  flush();
  push_run(std::move(r));
  return Status::ok();
}

// Needs started above 0, as p divides by it. For 0 of 20, centre and half are both about 0.0806,
// giving the interval 0 to 0.1611.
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
  gather();
  std::vector<link_row> rows;
  if (runs_.empty()) return rows;
  const run& all = runs_[0];
  for (std::size_t first = 0; first < all.size();) {
    // Records of one pair are adjacent in the gathered run, so [first, last) is that pair's whole
    // histogram, sorted by move as move_of_rank needs.
    std::size_t last = first + 1;
    while (last < all.size() && all[last].key == all[first].key) ++last;
    const arrival* begin = all.data() + first;
    const arrival* end = all.data() + last;
    first = last;
    link_row row;
    row.source = static_cast<int64_t>(begin->key >> 32);
    row.destination = static_cast<int64_t>(begin->key & 0xffffffffu);
    const auto started = started_.find(row.source);
    row.started = started == started_.end() ? 0 : started->second;
    __extension__ typedef unsigned __int128 u128;
    u128 sum = 0;  // exact: moves and points are below 2^63 each
    for (const arrival* a = begin; a != end; ++a) {
      row.reached += a->points;
      sum += static_cast<u128>(a->move) * a->points;
    }
    // A point that reached a patch started somewhere: started >= reached
    // unless the counts were merged from parts that disagree.
    row.started = std::max(row.started, row.reached);
    // The divisor is at least 1, since records with zero points are not stored and started was
    // raised to reached.
    row.share = static_cast<double>(row.reached) / static_cast<double>(row.started);
    wilson_interval(row.reached, row.started, &row.share_low, &row.share_high);
    row.arrival_mean =
        static_cast<double>(static_cast<long double>(sum) / static_cast<long double>(row.reached));
    row.arrival_median = move_of_rank(begin, end, nearest_rank(50, row.reached));
    row.arrival_p10 = move_of_rank(begin, end, nearest_rank(10, row.reached));
    row.arrival_p90 = move_of_rank(begin, end, nearest_rank(90, row.reached));
    rows.push_back(row);
  }
  return rows;
}

// Without rows the text is the header line alone.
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
