// Checks a trajectory file written by a run against its landscape: every line
// "x,y", every step a stay or a king move onto a cell of non-zero fitness.
#ifndef RANDOM_MOVE_E2E_TRAJECTORY_CHECK_H_
#define RANDOM_MOVE_E2E_TRAJECTORY_CHECK_H_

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
};

// The cells of a matrix file's text, which the test itself wrote.
landscape_text parse_landscape(const std::string& text);

struct position {
  int x = 0;
  int y = 0;
  bool operator==(const position&) const = default;
};

// Reads `path` and checks each of its lines as a step from the one before,
// the first from (x, y), adding a test failure naming `what` and the line for
// each fault. Returns the positions in file order.
std::vector<position> check_trajectory(const landscape_text& landscape, const std::string& path,
                                       position start, const std::string& what);

#endif  // RANDOM_MOVE_E2E_TRAJECTORY_CHECK_H_
