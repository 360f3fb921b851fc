// Start positions: every line must hold two decimal integers; anything else
// is refused with the line and field named, since a header row, a byte-order
// mark or a value like 12.0 would otherwise put points on the wrong cell.
// A file of 10^5 lines is read on every CPU, in pieces cut at line ends; the
// error is the first in file order, as with the matrix.
#include "grid/coordinate_reader.h"

#include <string>

#include "base/lines.h"
#include "base/parse_int.h"
#include "base/quote.h"
#include "grid/grid.h"
#include "platform/line_pieces.h"
#include "platform/parallel.h"
#include "platform/read_file.h"

namespace {

std::string where(std::string_view path, long long line) {
  std::string text(path);
  text += " line ";
  text += std::to_string(line);
  return text;
}

Status parse_field(std::string_view field, std::string_view path, long long line, int number,
                   int64_t* value) {
  NumError error = parse_int64_decimal(field, value);
  if (error == NumError::kNone) return Status::ok();
  std::string text = where(path, line) + " field " + std::to_string(number) + ": parsing ";
  append_quoted(&text, field);
  text += error == NumError::kRange ? ": value out of range" : ": invalid syntax";
  return Status::error(text);
}

// Start positions are short lines: a piece of this many bytes holds some
// ten thousand of them, worth a thread.
constexpr std::size_t kMinPieceBytes = std::size_t{64} << 10;

// Parses the lines of `text`, the first of which is line `lines_before` + 1,
// into index[0...] and position[0...]. Stops at the first fault.
Status parse_lines(std::string_view text, long long lines_before, std::string_view path,
                   int64_t width, int64_t* index, start_position* position) {
  line_cursor lines(text);
  lines.number = lines_before;
  std::string_view line;
  for (; lines.next(&line); ++index, ++position) {
    field_cursor fields(line);
    std::string_view x_field, y_field;
    fields.next(&x_field);
    if (!fields.next(&y_field)) {
      return Status::error(where(path, lines.number) +
                           ": a start position needs two fields, row and column, separated by a "
                           "space; found " +
                           (line.empty() ? std::string("an empty line") : quote(line)));
    }
    Status status = parse_field(x_field, path, lines.number, 1, &position->x);
    if (status.is_ok()) status = parse_field(y_field, path, lines.number, 2, &position->y);
    if (!status.is_ok()) return status;
    if (!cell_index(position->x, position->y, width, index)) *index = kNowhere;
  }
  return Status::ok();
}

}  // namespace

Status parse_coordinates(std::string_view text, std::string_view path, int64_t width,
                         std::vector<int64_t>* original_pos, std::vector<start_position>* positions,
                         const parse_plan& plan) {
  const std::vector<const char*> starts = cut_at_line_ends(text, plan);
  const int64_t pieces = static_cast<int64_t>(starts.size()) - 1;
  const std::vector<std::size_t> first_line = lines_before_pieces(starts, plan);
  const std::size_t base = original_pos->size();
  original_pos->resize(base + first_line.back());
  positions->resize(base + first_line.back());
  std::vector<Status> faults(static_cast<std::size_t>(pieces), Status::ok());
  run_pieces(pieces, plan.threads, [&](int64_t k) {
    const std::size_t first = base + first_line[k];
    const std::string_view piece(starts[k], static_cast<std::size_t>(starts[k + 1] - starts[k]));
    faults[k] = parse_lines(piece, static_cast<long long>(first_line[k]), path, width,
                            original_pos->data() + first, positions->data() + first);
  });
  return first_fault(faults);
}

Status parse_coordinates(std::string_view text, std::string_view path, int64_t width,
                         std::vector<int64_t>* original_pos,
                         std::vector<start_position>* positions) {
  return parse_coordinates(text, path, width, original_pos, positions,
                           every_cpu_plan(kMinPieceBytes));
}

Status start_on_grid(std::string_view path, int64_t line, const start_position& start,
                     grid_shape grid) {
  if (on_grid(start.x, start.y, grid.rows, grid.columns)) return Status::ok();
  return Status::error(where(path, line) + ": start position " + std::to_string(start.x) + " " +
                       std::to_string(start.y) + " lies " +
                       outside_grid_text(grid.rows, grid.columns));
}

Status read_coordinate(int fd, std::string_view path, int64_t width,
                       std::vector<int64_t>* original_pos, std::vector<start_position>* positions) {
  file_bytes bytes;
  Status status = read_file(fd, path, &bytes);
  if (!status.is_ok()) return status;
  return parse_coordinates(bytes.view(), path, width, original_pos, positions);
}
