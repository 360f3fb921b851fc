// A run's trajectory files for the bindings, through the functions
// random_move_plot lists them with.
#include "bindings/trajectory_listing.h"

#include <utility>

#include "trajectory/trajectory_files.h"

namespace {

// The numbers below the last point that no file has, as the warning names
// them: "p2.txt", "p2.txt or p3.txt", "p0.txt, p2.txt, p5.txt or 4 others".
std::string gaps_of(const std::string& folder, const std::vector<int64_t>& points) {
  if (points.empty()) return {};
  constexpr std::size_t kNamed = 3;
  std::vector<int64_t> missing;
  int64_t missing_count = 0;
  int64_t next = 0;  // points come in order of their number
  for (const int64_t point : points) {
    for (; next < point; ++next, ++missing_count) {
      if (missing.size() < kNamed + 1) missing.push_back(next);
    }
    next = point + 1;
  }
  if (missing_count == 0) return {};
  std::string names;
  const bool others = missing_count > static_cast<int64_t>(kNamed) + 1;
  const std::size_t named = others ? kNamed : missing.size();
  for (std::size_t k = 0; k < named; ++k) {
    if (k > 0) names += k + 1 == named && !others ? " or " : ", ";
    names += trajectory_file_name(missing[k]);
  }
  if (others) {
    names += " or " + std::to_string(missing_count - static_cast<int64_t>(kNamed)) + " others";
  }
  return (folder.empty() ? std::string(".") : folder) + " has no " + names + ", though it holds " +
         trajectory_file_name(points.front()) + " to " + trajectory_file_name(points.back()) +
         ": a run writes every file from p0.txt to its last, so some of its files are missing";
}

}  // namespace

Status list_trajectories(const std::string& folder, std::optional<int64_t> num_of_point,
                         trajectory_listing* listing) {
  listing->paths.clear();
  listing->points.clear();
  listing->gaps.clear();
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
  listing->gaps = gaps_of(folder, listing->points);
  return Status::ok();
}
