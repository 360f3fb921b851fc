// A run's trajectory files for the bindings, through the functions
// random_move_plot lists them with.
#include "bindings/trajectory_listing.h"

#include <utility>

#include "trajectory/trajectory_files.h"

Status list_trajectories(const std::string& folder, std::optional<int64_t> num_of_point,
                         trajectory_listing* listing) {
  listing->paths.clear();
  listing->points.clear();
  if (num_of_point) {
    const Status listed = run_trajectory_files(*num_of_point, &listing->paths, folder);
    if (!listed.is_ok()) {
      listing->paths.clear();
      return listed;
    }
    for (int64_t point = 0; point < *num_of_point; ++point) listing->points.push_back(point);
    return Status::ok();
  }
  std::vector<std::string> names;
  const Status found = find_trajectory_files(folder, &names);
  if (!found.is_ok()) return found;
  for (const std::string& name : names) {
    listing->paths.push_back(trajectory_path(folder, name));
    listing->points.push_back(point_number(name));
  }
  return Status::ok();
}
