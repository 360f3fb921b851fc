// Checks a trajectory file written by a run against its landscape: every line
// "x,y", every step a stay or a king move onto a cell of non-zero fitness.
#ifndef RANDOM_MOVE_E2E_TRAJECTORY_CHECK_H_
#define RANDOM_MOVE_E2E_TRAJECTORY_CHECK_H_

#include <string>
#include <vector>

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
