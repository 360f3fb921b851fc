// The links between patches that a walk with patches counts
// (connectivity/fates.h), and the connectivity table made of them: for each
// source patch the points that started there, and for each pair (source,
// destination) that some point reached, a histogram of the points'
// first-arrival moves. Memory grows with the pairs reached and the moves at
// which they were first reached, not with the patches squared.
//
// Counts are whole numbers, so merging the counts of threads or processes
// in any order gives the same table.
//
// How they are kept: an arrival is appended to a bounded buffer of
// records (pair, move, points); a full buffer is sorted and summed into a
// run, a vector of distinct (pair, move, points) sorted by pair then move,
// and runs of like sizes are merged as they come (so each record is merged
// O(log) times). The table, the flat form and a merge see one run. So the
// memory is 24 bytes a distinct (pair, first-arrival move) in the runs,
// the buffer's fixed size, and no node per entry.
//
// Not thread-safe, not even the const members (they may gather the runs
// into one): each thread of a walk counts into its own, merged after.
#ifndef RANDOM_MOVE_CONNECTIVITY_LINK_COUNTS_H_
#define RANDOM_MOVE_CONNECTIVITY_LINK_COUNTS_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "platform/fresh_pages.h"

// One row of the table (the CSV's columns, in order).
struct link_row {
  int64_t source = 0;
  int64_t destination = 0;
  uint64_t started = 0;  // points whose start cell is in the source patch
  uint64_t reached = 0;  // of those, points that reached the destination
  double share = 0;      // reached / started
  double share_low = 0;  // Wilson's 95 % interval of the share
  double share_high = 0;
  double arrival_mean = 0;  // first-arrival moves: mean, nearest-rank percentiles
  int64_t arrival_median = 0;
  int64_t arrival_p10 = 0;
  int64_t arrival_p90 = 0;
};

class link_counts {
 public:
  // The records the buffer holds before it is sorted into a run (at least 1).
  static constexpr std::size_t kBufferRecords = std::size_t{1} << 15;
  link_counts() : link_counts(kBufferRecords) {}
  explicit link_counts(std::size_t buffer_records);

  void add_started(int64_t source, uint64_t points);
  void add_arrival(int64_t source, int64_t destination, int64_t move, uint64_t points = 1);
  void merge(const link_counts& other);
  // The same, taking other's storage where this has no arrivals yet;
  // other is left empty.
  void merge(link_counts&& other);
  bool empty() const { return started_.empty() && buffer_.empty() && runs_.empty(); }

  // A flat form for sending between processes: whole records of four
  // words, {source, destination, move, points}, with destination -1 for a
  // source's started points. merge_flat(flat()) into empty counts gives the
  // same counts; a flat form that is not whole records is an error.
  std::vector<uint64_t> flat() const;
  Status merge_flat(const uint64_t* words, std::size_t count);

  // The table's rows, by source, then destination.
  std::vector<link_row> rows() const;

 private:
  // Points that first reached a pair on a move.
  struct arrival {
    uint64_t key;  // pair_key(source, destination)
    int64_t move;
    uint64_t points;
  };
  // Straight from the kernel and back: runs come and go in growing sizes,
  // which the heap kept as holes (a peak of 1.03 GiB against 654 MiB on
  // pages, measured).
  using run = std::vector<arrival, fresh_page_allocator<arrival>>;
  static uint64_t pair_key(int64_t source, int64_t destination);
  static run merged(const run& a, const run& b);
  // The buffer sorted and summed into a run, and runs of like sizes merged.
  void flush() const;
  void push_run(run r) const;
  // Every arrival in one run, runs_[0] (none: no runs).
  void gather() const;

  std::map<int64_t, uint64_t> started_;
  std::size_t capacity_;
  mutable run buffer_;
  // Each sorted by (key, move), each (key, move) once in it; each run at
  // least twice as long as the one after it.
  mutable std::vector<run> runs_;
};

// Wilson's 95 % score interval of `reached` successes out of `started`
// (started >= 1), each end within [0, 1].
void wilson_interval(uint64_t reached, uint64_t started, double* low, double* high);

// The CSV of the rows, with its header line:
// source,destination,started,reached,share,share_low,share_high,
// arrival_mean,arrival_median,arrival_p10,arrival_p90
// Whole numbers as integers, the others as the shortest decimal that reads
// back to the same double; lines end with LF.
inline constexpr const char* kLinksHeader =
    "source,destination,started,reached,share,share_low,share_high,arrival_mean,arrival_median,"
    "arrival_p10,arrival_p90";
std::string links_csv(const std::vector<link_row>& rows);

#endif  // RANDOM_MOVE_CONNECTIVITY_LINK_COUNTS_H_
