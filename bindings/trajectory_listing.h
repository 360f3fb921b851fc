// The trajectory files a binding reads for a run, listed by the programs'
// own functions (trajectory/trajectory_files.h), so that a missing file is
// refused in random_move_plot's words.
#ifndef RANDOM_MOVE_BINDINGS_TRAJECTORY_LISTING_H_
#define RANDOM_MOVE_BINDINGS_TRAJECTORY_LISTING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

// A run's files in the order they are read, and the point of each.
struct trajectory_listing {
  std::vector<std::string> paths;  // as trajectory_path names them in the folder
  std::vector<int64_t> points;     // paths[i] holds the walk of point points[i]
  // Without num_of_point, the warning a binding gives when the files skip a
  // number ("" when they run from p0.txt on without a gap): a run writes
  // every file from p0.txt to its last, so such files are not all one run's:
  //   run has no p2.txt, though it holds p0.txt to p4.txt: a run writes
  //   every file from p0.txt to its last, so some of its files are missing
  std::string gaps;
};

// With `num_of_point`, p0.txt to p(num_of_point - 1).txt in `folder`, each
// checked to be there (none for 0 or less), a missing one refused as
// random_move_plot -num_of_point refuses it: "open run/p2.txt: No such file
// or directory: a run of 3 points writes p0.txt to p2.txt". Without it,
// every pK.txt in `folder` in order of K, as random_move_plot finds them.
// A failure is an I/O one with the errno that refused the file or folder.
// `listing` is filled afresh, and left empty on a failure. Thread-safe.
Status list_trajectories(const std::string& folder, std::optional<int64_t> num_of_point,
                         trajectory_listing* listing);

#endif  // RANDOM_MOVE_BINDINGS_TRAJECTORY_LISTING_H_
