// Drawing start cells: the candidates, their running sums, and the draws.
#include "sampling/random_starts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/point_stream.h"

namespace {

// The index counts the frame, so 1 comes off both row and column: cell 14 of a 6-column grid is
// row 14 / 6 - 1 = 1, column 14 % 6 - 1 = 1.
std::string cell_text(int64_t cell, int64_t columns) {
  return "row " + std::to_string(cell / columns - 1) + " column " +
         std::to_string(cell % columns - 1);
}

// The shortest text that reads back as `value`.
std::string value_text(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace

Status draw_random_starts(const start_draw& draw, std::vector<start_position>* starts) {
  starts->clear();
  std::vector<int64_t> candidates;
  const int64_t cells = draw.rows * draw.columns;
  for (int64_t cell = 0; cell < cells; ++cell) {
    if (draw.fitness[cell] > 0) candidates.push_back(cell);
  }
  // Tested before the candidates are, so asking for no starts succeeds even where there is nothing
  // to draw from.
  if (draw.count <= 0) return Status::ok();
  if (candidates.empty()) {
    return Status::error("the landscape has no cell of positive fitness to draw starts from");
  }
  point_stream stream = stream_of_point(draw.seed, -1);
  starts->reserve(std::size_t(draw.count));
  const auto place = [&](int64_t cell) {
    starts->push_back({cell / draw.columns - 1, cell % draw.columns - 1});
  };
  if (draw.weights == nullptr) {
    const auto m = uint64_t(candidates.size());
    const uint64_t threshold = rejection_threshold(m);
    for (int64_t k = 0; k < draw.count; ++k) place(candidates[draw_slot(stream, m, threshold)]);
    return Status::ok();
  }
  std::vector<double> running(candidates.size());
  double total = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const double weight = draw.weights[candidates[i]];
    // Written as a negation so that NaN, which fails every ordered comparison, is refused too.
    if (!(weight >= 0) || weight == HUGE_VAL) {
      return Status::error("the weight of " + cell_text(candidates[i], draw.columns) + " is " +
                           value_text(weight) + ": a weight must be finite and at least 0");
    }
    total += weight;
    running[i] = total;
  }
  // Finite weights can still overflow together. With a total of infinity or 0, u would never fall
  // below it and the redraw loop further down would not end.
  if (total == HUGE_VAL) return Status::error("the weights add up to more than a double holds");
  if (!(total > 0)) {
    return Status::error("no cell of positive fitness has a positive weight to draw starts by");
  }
  for (int64_t k = 0; k < draw.count; ++k) {
    double u = total;
    while (!(u < total)) u = double(next_output(stream) >> 11) * 0x1p-53 * total;
    // A candidate of weight 0 repeats the sum before it, so the strict comparison passes over it.
    // Running sums 1, 3, 7, 10, 15 and u = 3 give index 2; u < total keeps the index in range.
    const auto at = std::upper_bound(running.begin(), running.end(), u) - running.begin();
    place(candidates[std::size_t(at)]);
  }
  return Status::ok();
}
