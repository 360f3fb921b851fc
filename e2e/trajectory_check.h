// Checks a trajectory file written by a run against its landscape: every
// line "x,y", every step a stay or a king move onto a cell of the grid with
// finite, non-zero fitness (a column past a row's end is no neighbour). The
// landscape is read here with strtod, so that the checks do not trust the
// program's own reader.
#ifndef RANDOM_MOVE_E2E_TRAJECTORY_CHECK_H_
#define RANDOM_MOVE_E2E_TRAJECTORY_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

// The runs' landscape: a 4 x 5 interior inside a zero frame (42 cells), with
// two zero cells inside.
inline constexpr char kSmallLandscape[] =
    "0 0 0 0 0 0 0\n"
    "0 1 2 3 0.5 1 0\n"
    "0 2 0 1 1 2 0\n"
    "0 1 1 1 0 1 0\n"
    "0 4 1 2 1 3 0\n"
    "0 0 0 0 0 0 0\n";

struct landscape_text {
  std::vector<double> fitness;  // row by row, the zero frame included
  int width = 0;

  // A cell a point may step onto: on the grid, finite and not 0.
  bool enterable(int64_t x, int64_t y) const;
};

// The cells of a matrix file's text, which the test itself wrote: fields
// parted by single spaces, lines ending in LF or CR LF.
landscape_text parse_landscape(const std::string& text);

struct position {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const position&) const = default;
};

struct trajectory_lines {
  std::vector<position> positions;  // of its whole lines, in file order
  bool moved = false;               // some line differs from the one before
  bool cut = false;                 // the file ends in a line without its line end

  int64_t lines() const { return static_cast<int64_t>(positions.size()); }
};

// Reads `path` and checks each whole line as a step from the one before, the
// first from `start`, adding a test failure naming `what` and the line for
// each fault; a line that is no position ends the check. A last line without
// its line end, which a cut write leaves, must be the start of a position;
// it is reported in `cut`.
trajectory_lines read_checked_trajectory(const landscape_text& landscape, const std::string& path,
                                         position start, const std::string& what);

// The same for a file that must end in a whole line; returns its positions.
std::vector<position> check_trajectory(const landscape_text& landscape, const std::string& path,
                                       position start, const std::string& what);

#endif  // RANDOM_MOVE_E2E_TRAJECTORY_CHECK_H_
