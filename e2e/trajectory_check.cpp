#include "e2e/trajectory_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "e2e/run_program.h"

landscape_text parse_landscape(const std::string& text) {
  landscape_text landscape;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    double value;
    int count = 0;
    while (fields >> value) {
      landscape.fitness.push_back(value);
      ++count;
    }
    landscape.width = count;
  }
  return landscape;
}

std::vector<position> check_trajectory(const landscape_text& landscape, const std::string& path,
                                       position start, const std::string& what) {
  std::istringstream lines(read_text_file(path));
  std::string line;
  std::vector<position> positions;
  position at = start;
  while (std::getline(lines, line)) {
    const std::string where = what + " line " + std::to_string(positions.size() + 1);
    EXPECT_THAT(line, ::testing::MatchesRegex("-?[0-9]+,-?[0-9]+")) << where;
    position next{std::atoi(line.c_str()), std::atoi(line.c_str() + line.find(',') + 1)};
    EXPECT_LE(std::abs(next.x - at.x), 1) << where;
    EXPECT_LE(std::abs(next.y - at.y), 1) << where;
    const bool stayed = next.x == at.x && next.y == at.y;
    if (!stayed) {
      const std::size_t cell = static_cast<std::size_t>((next.x + 1) * landscape.width + next.y + 1);
      EXPECT_LT(cell, landscape.fitness.size()) << where;
      if (cell < landscape.fitness.size()) {
        EXPECT_GT(landscape.fitness[cell], 0) << where;
      }
    }
    positions.push_back(next);
    at = next;
  }
  return positions;
}
