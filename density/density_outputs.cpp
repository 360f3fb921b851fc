// The exact answer on a run's processes, its arrays, the outputs' commit and
// the summary line of random_move_density (density_outputs.h).
#include "density/density_outputs.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/count_words.h"
#include "exact/exact_engine.h"
#include "platform/fresh_pages.h"

// Frees by the size that allocate() stored. After a failed allocation bytes_ is set but data_ is
// still null, so the test on data_ decides, not the size.
template <class T>
fresh_array<T>::~fresh_array() {
  if (data_ != nullptr) fresh_pages_free(data_, bytes_);
}

template <class T>
Status fresh_array<T>::allocate(std::size_t n, const std::string& what) {
  // At least one cell is asked for, so that n of 0 (8 bytes for double) still gives a non-null
  // data() and null keeps meaning "none".
  bytes_ = std::max<std::size_t>(n, 1) * sizeof(T);
  data_ = static_cast<T*>(fresh_pages_allocate(bytes_));
  if (data_ == nullptr) {
    return Status::out_of_memory("no memory for the " + what + " of " + std::to_string(n) +
                                 " cells");
  }
  return Status::ok();
}

// The member definitions are in this file and the header declares these two instances extern, so
// another T needs a line both here and there, or it will not link.
template class fresh_array<double>;
template class fresh_array<uint64_t>;

Status exact_answer::allocate(std::size_t cells, bool with_final) {
  Status status = visits.allocate(cells, "expected visits");
  // Tried only once the visits have their pages; without with_final the array stays null, which is
  // how callers see that it was not asked for.
  if (status.is_ok() && with_final) status = final_distribution.allocate(cells, "final points");
  return status;
}

Status propagate_exact_in_job(density_study study, const density_hooks& hooks, bool reads_input,
                              bool alone, double* visits, double* final_distribution) {
  if (alone) return propagate_exact(study, hooks, visits, final_distribution);
  // The arrays are null on these processes, so returning before any propagation is what keeps them
  // untouched.
  if (!reads_input) return Status::ok();
  // Every point, in one process: the sums are then those of a run alone.
  study.first_point = 0;
  study.point_stride = 1;
  return propagate_exact(study, hooks, visits, final_distribution);
}

Status commit_outputs(std::span<study_output* const> outputs, output_file* table) {
  std::vector<pending_output*> pending;
  // Every file is closed before any is published: a failure to close returns here, ahead of
  // publish_outputs, and so leaves nothing published.
  for (study_output* output : outputs) {
    const Status closed = output->close();
    if (!closed.is_ok()) return closed;
    pending.push_back(output->pending());
  }
  if (table != nullptr) {
    const Status closed = table->close();
    if (!closed.is_ok()) return closed;
    pending.push_back(table);
  }
  return publish_outputs(pending);
}

std::string rate_text(double per_second) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", per_second);
  return text;
}

std::string exact_summary(const std::string& out, int64_t rows, int64_t columns, int64_t points,
                          int64_t moves, double seconds) {
  // The frame takes one row or column from each side, so 1002 x 1002 cells leave 1000 x 1000 =
  // 1e6. The clamps keep a grid of fewer than two rows or columns at 0, and the product is taken
  // in double so that it cannot overflow an int64_t.
  const double interior = static_cast<double>(std::max<int64_t>(rows - 2, 0)) *
                          static_cast<double>(std::max<int64_t>(columns - 2, 0));
  // The points do not enter, since the work goes by cells: 1e6 interior cells x 1000 moves are 1e9
  // cell-moves, whether for 1 point or 100.
  const double cell_moves = interior * static_cast<double>(std::max<int64_t>(moves, 0));
  return out + ": " + std::to_string(rows) + " x " + std::to_string(columns) + " cells, " +
         count_of(std::max<int64_t>(points, 0), "point") + " x " +
         count_of(std::max<int64_t>(moves, 0), "move") + ", exact, " +
         rate_text(seconds > 0 ? cell_moves / seconds : 0) + " cell-moves/s\n";
}
