// The programs' readers for R: the fitness matrix, the original
// coordinates and random_move_density's visits files with their grammar and
// error texts, and a run's trajectory files through the fast trajectory
// reader.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/path_error.h"
#include "bindings/trajectory_listing.h"
#include "conditions.h"
#include "grid/coordinate_reader.h"
#include "grid/matrix_reader.h"
#include "trajectory/trajectory_reader.h"
#include "visits/visits_reader.h"

namespace {

// An input file open for reading, closed on every way out.
class input_file {
 public:
  explicit input_file(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) stop_with(path_failure("open", path, errno));
  }
  ~input_file() { ::close(fd_); }
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

int r_integer(int64_t value, const std::string& what) {
  if (value <= INT_MIN || value > INT_MAX) {
    stop_with(what + " " + std::to_string(value) + " is beyond the range of R's integers");
  }
  return static_cast<int>(value);
}

}  // namespace

// The matrix with its frame, as rows x columns doubles.
// [[Rcpp::export(name = ".read_matrix")]]
Rcpp::NumericMatrix read_matrix_cpp(std::string path) {
  fitness_values values;
  int64_t width = 0;
  {
    input_file file(path);
    stop_on(read_matrix_values(file.fd(), path, &values, &width));
  }
  const int64_t rows = width == 0 ? 0 : static_cast<int64_t>(values.size()) / width;
  Rcpp::NumericMatrix matrix(static_cast<int>(rows), static_cast<int>(width));
  double* out = matrix.begin();
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < width; ++c) out[c * rows + r] = values[std::size_t(r * width + c)];
  }
  return matrix;
}

// A visits file (-out, -final) as rows x columns doubles: -exact's values
// as they are, counts converted. A count above 2^53 is refused, not
// rounded: R's doubles hold every whole number up to 2^53 and not all
// beyond, and a count silently off by one would pass for the program's.
// [[Rcpp::export(name = ".read_visits")]]
Rcpp::NumericMatrix read_visits_cpp(std::string path) {
  visit_file file;
  stop_on(read_visit_file(path, &file));
  const int64_t rows = file.rows;
  const int64_t columns = file.columns;
  if (rows > INT_MAX || columns > INT_MAX) {
    stop_with(path + ": " + std::to_string(rows) + " rows by " + std::to_string(columns) +
              " columns, more than an R matrix holds");
  }
  constexpr uint64_t kExactInDouble = uint64_t{1} << 53;
  Rcpp::NumericMatrix matrix(static_cast<int>(rows), static_cast<int>(columns));
  double* out = matrix.begin();
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < columns; ++c) {
      const auto at = std::size_t(r * columns + c);
      double value = 0;
      if (file.float64) {
        value = file.values[at];
      } else {
        const uint64_t count = file.counts[at];
        if (count > kExactInDouble) {
          stop_with(path + ": the count " + std::to_string(count) + " in row " +
                    std::to_string(r + 1) + ", column " + std::to_string(c + 1) +
                    " is more than 2^53, the largest whole number an R number holds exactly");
        }
        value = static_cast<double>(count);
      }
      out[c * rows + r] = value;
    }
  }
  return matrix;
}

// Every start position, as an n x 2 integer matrix (row, col).
// [[Rcpp::export(name = ".read_starts")]]
Rcpp::IntegerMatrix read_starts_cpp(std::string path) {
  std::vector<int64_t> original_pos;
  std::vector<start_position> positions;
  {
    input_file file(path);
    // The width only makes cell indices, which are not returned.
    stop_on(read_coordinate(file.fd(), path, 1, &original_pos, &positions));
  }
  const auto n = static_cast<int>(positions.size());
  Rcpp::IntegerMatrix starts(n, 2);
  for (int k = 0; k < n; ++k) {
    const std::string line = path + " line " + std::to_string(k + 1) + ":";
    starts(k, 0) = r_integer(positions[k].x, line + " row");
    starts(k, 1) = r_integer(positions[k].y, line + " column");
  }
  Rcpp::colnames(starts) = Rcpp::CharacterVector::create("row", "col");
  return starts;
}

// The positions of a run's files in `dir`: p0.txt to p(points - 1).txt
// when `points` is positive, else every pK.txt there in order of K. A
// grid of rows x columns cells (frame included) bounds the positions; 0
// takes any row and column an R integer holds.
// [[Rcpp::export(name = ".read_trajectories")]]
Rcpp::List read_trajectories_cpp(std::string dir, double points, double rows, double columns) {
  std::optional<int64_t> run_points;  // none: every file there
  if (points > 0) run_points = static_cast<int64_t>(points);
  trajectory_listing listing;
  stop_on(list_trajectories(dir, run_points, &listing));
  const std::vector<std::string>& files = listing.paths;
  grid_shape shape{static_cast<int64_t>(rows), static_cast<int64_t>(columns)};
  if (shape.rows <= 0 || shape.columns <= 0) shape = {int64_t{INT_MAX}, int64_t{INT_MAX}};

  std::vector<int> point, move, row, col;
  int number = 0, moves = 0;
  trajectory_reader reader(shape);
  trajectory_sink sink;
  sink.on_file = [&](std::size_t k) {
    const int64_t named = listing.points[k];
    number = named >= 0 && named <= INT_MAX ? static_cast<int>(named) : static_cast<int>(k);
    moves = 0;
  };
  sink.in_order = [&](std::span<const int64_t> cells) {
    for (const int64_t cell : cells) {
      point.push_back(number);
      move.push_back(++moves);
      row.push_back(static_cast<int>(interior_row(cell, shape.columns)));
      col.push_back(static_cast<int>(interior_column(cell, shape.columns)));
    }
  };
  stop_on(reader.read_files(files, sink));
  return Rcpp::List::create(Rcpp::Named("point") = point, Rcpp::Named("move") = move,
                            Rcpp::Named("row") = row, Rcpp::Named("col") = col,
                            Rcpp::Named("gaps") = listing.gaps);
}
