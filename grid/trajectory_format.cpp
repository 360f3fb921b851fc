// Telling a trajectory file's point from its name.
#include "grid/trajectory_format.h"

int64_t trajectory_point(std::string_view name) {
  if (name.size() < 1 + 1 + kTrajectorySuffix.size() || name.front() != kTrajectoryPrefix ||
      !name.ends_with(kTrajectorySuffix)) {
    return -1;
  }
  const std::string_view digits = name.substr(1, name.size() - 1 - kTrajectorySuffix.size());
  // 18 digits always fit in 64 bits.
  if (digits.size() > 18 || (digits.size() > 1 && digits.front() == '0')) return -1;
  int64_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}
