/*
 * Reads matrix text into one flat row-by-row array and holds a trajectory file against it.
 * read_checked_trajectory carries the last position through the file and asks enterable about each
 * cell the point moves to. Faults become test failures instead of return values, so a caller still
 * gets the positions read before a malformed line. check_trajectory adds the demand that the file
 * ends in a whole line.
 */
#include "e2e/trajectory_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "e2e/run_program.h"

bool landscape_text::enterable(int64_t x, int64_t y) const {
  // Coordinates count from the first cell inside the frame: at width 7, (0, 0) is index 8. The
  // column needs its own check, since (0, 6) would give index 14, the first cell of the next row.
  const int64_t index = (x + 1) * width + y + 1;
  if (y < -1 || y >= width - 1 || index < 0 || index >= static_cast<int64_t>(fitness.size())) {
    return false;
  }
  const double f = fitness[static_cast<std::size_t>(index)];
  return std::isfinite(f) && f != 0;
}

landscape_text parse_landscape(const std::string& text) {
  landscape_text landscape;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string field;
    int count = 0;
    while (std::getline(fields, field, ' ')) {
      landscape.fitness.push_back(std::strtod(field.c_str(), nullptr));
      ++count;
    }
    // The last line sets the width, so rows must be equally long.
    landscape.width = count;
  }
  return landscape;
}

trajectory_lines read_checked_trajectory(const landscape_text& landscape, const std::string& path,
                                         position start, const std::string& what) {
  const std::string text = read_text_file(path);
  static const std::regex kLine("(-?[0-9]+),(-?[0-9]+)");
  // Both numbers may be missing or partial: "", "-", "12" and "12,-" all match.
  static const std::regex kCutLine("-?[0-9]*(,-?[0-9]*)?");
  trajectory_lines result;
  position at = start;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string::npos) {
      result.cut = true;
      EXPECT_TRUE(std::regex_match(text.substr(from), kCutLine))
          << what << " ends in the cut line \"" << text.substr(from) << "\"";
      break;
    }
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    const std::string where = what + " line " + std::to_string(result.positions.size() + 1);
    std::smatch match;
    if (!std::regex_match(line, match, kLine)) {
      ADD_FAILURE() << where << " is \"" << line << "\"";
      break;
    }
    const position next{std::stoll(match[1]), std::stoll(match[2])};
    // A stay is not checked for fitness, so a point that starts on a zero cell may remain there.
    if (next != at) {
      EXPECT_LE(std::llabs(next.x - at.x), 1) << where;
      EXPECT_LE(std::llabs(next.y - at.y), 1) << where;
      EXPECT_TRUE(landscape.enterable(next.x, next.y)) << where << " steps onto " << line;
      result.moved = true;
    }
    result.positions.push_back(next);
    // Going on from a faulty step keeps one bad jump from failing the lines after it too.
    at = next;
  }
  return result;
}

std::vector<position> check_trajectory(const landscape_text& landscape, const std::string& path,
                                       position start, const std::string& what) {
  trajectory_lines walk = read_checked_trajectory(landscape, path, start, what);
  EXPECT_FALSE(walk.cut) << what << " ends in a line without its line end";
  return std::move(walk.positions);
}
