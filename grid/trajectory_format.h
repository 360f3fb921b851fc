// The trajectory file of a moving point, the one place that says what it
// is: point k's path goes to p<k>.txt (k in decimal, no sign, no leading
// zero), one line "x,y\n" per move, x and y the interior coordinates of the
// cell reached, in decimal with a '-' when negative. The walk writes by it
// and the trajectory reader reads by it.
//
// Pure functions: safe to call from any thread.
#ifndef RANDOM_MOVE_GRID_TRAJECTORY_FORMAT_H_
#define RANDOM_MOVE_GRID_TRAJECTORY_FORMAT_H_

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The parts of a name: the prefix, the point number, the suffix.
inline constexpr char kTrajectoryPrefix = 'p';
inline constexpr std::string_view kTrajectorySuffix = ".txt";
// What stands between x and y, and what ends a line.
inline constexpr char kPositionSeparator = ',';
inline constexpr char kPositionEnd = '\n';

// Room for any point's name and its terminating NUL: the prefix, 19 digits
// and the suffix.
inline constexpr std::size_t kTrajectoryNameSize = 32;
// Room for any line: two signs, 2 x 19 digits, the separator and the end.
inline constexpr std::size_t kPositionLineSize = 48;

// Writes point k's file name (k >= 0), NUL-terminated, into `out` of
// kTrajectoryNameSize bytes; returns the end of the name (at the NUL).
inline char* put_trajectory_name(char* out, int64_t point) {
  *out++ = kTrajectoryPrefix;
  out = std::to_chars(out, out + 20, point).ptr;
  for (const char c : kTrajectorySuffix) *out++ = c;
  *out = '\0';
  return out;
}

// k for a name p<k>.txt written as put_trajectory_name writes it; -1 for any
// other name.
int64_t trajectory_point(std::string_view name);

// The decimal digits of v. A move runs with caches that its write's system
// call has just swept, so the common case (0 to 999) is formed by
// arithmetic alone, with no digit table to fetch.
inline char* put_position_decimal(char* out, int64_t v) {
  if (v < 0 || v >= 1000) return std::to_chars(out, out + 21, v).ptr;
  const auto u = static_cast<unsigned>(v);
  if (u >= 100) *out++ = static_cast<char>('0' + u / 100);
  if (u >= 10) *out++ = static_cast<char>('0' + u / 10 % 10);
  *out++ = static_cast<char>('0' + u % 10);
  return out;
}

// The line of the cell at full row `row` and full column `column` (frame
// included, counted from 0): its interior coordinates "x,y\n", into `out`
// of kPositionLineSize bytes. Returns the end of the line.
inline char* put_position_line(char* out, int64_t row, int64_t column) {
  out = put_position_decimal(out, row - 1);
  *out++ = kPositionSeparator;
  out = put_position_decimal(out, column - 1);
  *out++ = kPositionEnd;
  return out;
}

#endif  // RANDOM_MOVE_GRID_TRAJECTORY_FORMAT_H_
