// What random_move_density does with its answers beyond the sampling walk:
// the exact answer (-exact) on the processes of a run, the arrays that hold
// -final and the exact values, the outputs published together, and the
// summary line. The driver (density_main.cpp) calls these between its
// phases; they return Status values and never end the process.
#ifndef RANDOM_MOVE_DENSITY_DENSITY_OUTPUTS_H_
#define RANDOM_MOVE_DENSITY_DENSITY_OUTPUTS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/status.h"
#include "density/study_output.h"
#include "engine/density_engine.h"
#include "platform/output_file.h"

// n values of T on fresh pages (zero, and taking no memory until written),
// or none. Owns its pages; not thread-safe.
template <class T>
class fresh_array {
 public:
  fresh_array() = default;
  fresh_array(const fresh_array&) = delete;
  fresh_array& operator=(const fresh_array&) = delete;
  ~fresh_array();
  // The only error is a lack of memory, naming `what` ("no memory for the
  // final counts of 1004004 cells").
  Status allocate(std::size_t n, const std::string& what);
  T* data() const { return data_; }

 private:
  T* data_ = nullptr;
  std::size_t bytes_ = 0;
};
extern template class fresh_array<double>;
extern template class fresh_array<uint64_t>;

// The exact answer of this process: its expected visits of every cell and,
// when asked for, its expected points on each cell after the last move.
struct exact_answer {
  fresh_array<double> visits;
  fresh_array<double> final_distribution;  // null unless asked for
  Status allocate(std::size_t cells, bool with_final);
};

// -exact over the processes of a run. `reads_input` is the process that
// reads the input and writes the outputs; `alone` says it is the run's only
// process. One process propagates its study as it stands. Of several, the
// reading process propagates every point of the run over the whole
// landscape, and the others none, so that the files are one process's byte
// for byte. A job that splits the landscape over its processes
// (job_splits_landscape) calls density/exact_split.h's instead; the arrays
// are the reading process's (null on the others, which must not touch
// them).
Status propagate_exact_in_job(density_study study, const density_hooks& hooks, bool reads_input,
                              bool alone, double* visits, double* final_distribution);

// Closes the outputs that are open, and `table` unless null (a file of
// another kind, -connectivity's CSV), then publishes them all or none
// (platform/output_file.h).
Status commit_outputs(std::span<study_output* const> outputs, output_file* table = nullptr);

// "1.23e+09" style: three figures whatever the size.
std::string rate_text(double per_second);

// The summary line of an exact run, e.g.
//   e.npy: 1002 x 1002 cells, 100 points x 1000 moves, exact, 1.1e+09 cell-moves/s
// where the cell-moves are the landscape's interior cells (the zero frame
// left out) times the moves.
std::string exact_summary(const std::string& out, int64_t rows, int64_t columns, int64_t points,
                          int64_t moves, double seconds);

#endif  // RANDOM_MOVE_DENSITY_DENSITY_OUTPUTS_H_
